// The locale forms from Qt's locale data.

#include <QLocale>
#include <QString>

#include "platform/locale_forms.h"

namespace brevant::platform {

namespace {

LocaleForms fromQLocale(const QLocale& locale) {
  LocaleForms forms;  // what a locale does not give stays as in the C locale
  if (!locale.amText().isEmpty()) forms.am = locale.amText().toStdString();
  if (!locale.pmText().isEmpty()) forms.pm = locale.pmText().toStdString();
  describeShortDate(locale.dateFormat(QLocale::ShortFormat).toStdString(), forms);
  return forms;
}

}  // namespace

LocaleForms LocaleForms::fromSystem() { return fromQLocale(QLocale::system()); }

LocaleForms LocaleForms::fromLocaleName(const std::string& name) {
  return fromQLocale(QLocale(QString::fromStdString(name)));
}

}  // namespace brevant::platform
