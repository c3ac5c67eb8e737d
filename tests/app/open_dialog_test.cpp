// The open button: the dialog's filter list, and what the status line goes
// through for a file that is there, one with letters beyond ASCII in its
// name, and one that is gone by the time the dialog returns.

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>

#include "window_fixture.h"

namespace window_test {
namespace {

// Every text lblStatus was painted with, in order, from a marker text on.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label) : label_(label) {
    label_->setText(kMarker);
    label_->installEventFilter(this);
  }
  ~PaintedTexts() override { label_->removeEventFilter(this); }
  std::vector<std::string> texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const std::string text = label_->text().toStdString();
    if (watched == label_ && event->type() == QEvent::Paint && text != kMarker &&
        (texts.empty() || texts.back() != text))
      texts.push_back(text);
    return false;
  }

 private:
  static constexpr const char* kMarker = "before the click";
  QLabel* label_;
};

class OpenDialogTest : public WindowTest {
 protected:
  std::string runButtons() const {
    std::string s;
    for (const char* n : {"bttnRunClock", "bttnRunTimer"}) s += find(n)->isEnabled() ? '1' : '0';
    return s;
  }
};

// Whether the dialog lists the file of that name in its folder.
bool lists(QFileDialog* dialog, const char* name) {
  auto* model = dialog->findChild<QFileSystemModel*>();
  if (model == nullptr) return false;
  const QModelIndex folder = model->index(dialog->directory().absolutePath());
  for (int row = 0; row < model->rowCount(folder); ++row) {
    const QModelIndex file = model->index(row, 0, folder);
    if (file.data().toString() == name && (model->flags(file) & Qt::ItemIsEnabled)) return true;
  }
  return false;
}

TEST_F(OpenDialogTest, TheFilterListShowsTwoNamesAndTheirPatternsApply) {
  for (const char* name : {"a.txt", "b.dat", "noext"}) writeSequence(name, "");
  open();
  std::vector<std::string> shown;
  int first = -1;
  bool allListed = false, onlyTextListed = false;
  whenDialogOpens([&](QFileDialog* dialog) {
    if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo")) {
      for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
      first = combo->currentIndex();
      const auto choose = [combo](int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // as a click on the entry does
      };
      // All files, a name without a point too; then back to the text files.
      choose(1);
      allListed = waitFor([&] { return lists(dialog, "a.txt") && lists(dialog, "b.dat") && lists(dialog, "noext"); });
      choose(0);
      onlyTextListed =
          waitFor([&] { return lists(dialog, "a.txt") && !lists(dialog, "b.dat") && !lists(dialog, "noext"); });
    }
    dialog->reject();
  });
  QTest::mouseClick(find("bttnPickFile"), Qt::LeftButton);
  EXPECT_EQ(shown, (std::vector<std::string>{"Text Files", "All Files"}));
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(allListed);
  EXPECT_TRUE(onlyTextListed);
}

TEST_F(OpenDialogTest, WorkingShowsOnlyForAFileThatIsThere) {
  open();
  loadThroughDialog(writeSequence("first.txt", "0:00:00,ON1\n"));
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  ASSERT_EQ(runButtons(), "11");

  const struct {
    const char* name;
    bool goneBeforeTheLoad;
    std::vector<std::string> painted;
  } cases[] = {
      {"plain.txt", false, {"Working...", "Ready"}},
      {"L\u00E4mpchen \u2600.txt", false, {"Working...", "Ready"}},
      {"gone.txt", true, {"Can't open file."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeSequence(QString::fromUtf8(c.name), "0:00:00,ON2\n");
    find<QLabel>("lblSteps")->setText("Steps Done: 7");
    PaintedTexts painted(find<QLabel>("lblStatus"));
    whenDialogOpens([&](QFileDialog* dialog) {
      // The dialog accepts only a file that is there; it goes as the choice is made.
      if (c.goneBeforeTheLoad)
        QObject::connect(
            dialog, &QFileDialog::fileSelected, dialog, [path] { QFile::remove(path); }, Qt::SingleShotConnection);
      typeIntoDialog(dialog, path);
    });
    QTest::mouseClick(find("bttnPickFile"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !painted.texts.empty() && painted.texts.back() == c.painted.back(); }));
    EXPECT_EQ(painted.texts, c.painted);
    EXPECT_EQ(find<QLabel>("lblSteps")->text(), c.goneBeforeTheLoad ? "Steps Done: 7" : "Steps Done: 0");
    EXPECT_EQ(runButtons(), "11");
  }
  EXPECT_EQ(background(find("lblStatus")), QColor(255, 0, 0));
  EXPECT_EQ(foreground(find("lblStatus")), QColor(255, 255, 255));
}

}  // namespace
}  // namespace window_test
