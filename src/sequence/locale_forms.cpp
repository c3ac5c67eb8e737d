#include <QLocale>
#include <QString>

#include "sequence/time_field.h"

namespace brevant {

namespace {

// Order and separator of a short date format such as "M/d/yy", "dd.MM.yy"
// or "yyyy. MM. dd."; false when it is not all numbers ("d MMM yyyy").
bool describeShortDate(const QString& format, LocaleForms& forms) {
  QString order;  // "dMy" in the order they come
  char separator = '\0';
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == u'd' || c == u'M' || c == u'y') {
      if ((c == u'd' || c == u'M') && run > 2) return false;  // a name, not a number
      if (!order.contains(c)) order += c;
    } else if (!order.isEmpty() && separator == '\0' && c.unicode() < 0x80 &&
               c.isPunct()) {
      separator = static_cast<char>(c.unicode());
    }
    i += run;
  }
  if (separator == '\0' || separator == ':') return false;
  if (order == u"yMd") {
    forms.dateOrder = LocaleForms::DateOrder::YMD;
  } else if (order == u"Mdy") {
    forms.dateOrder = LocaleForms::DateOrder::MDY;
  } else if (order == u"dMy") {
    forms.dateOrder = LocaleForms::DateOrder::DMY;
  } else {
    return false;
  }
  forms.dateSeparator = separator;
  return true;
}

LocaleForms fromQLocale(const QLocale& locale) {
  LocaleForms forms;  // what a locale does not give stays as in the C locale
  if (!locale.amText().isEmpty()) forms.am = locale.amText().toStdString();
  if (!locale.pmText().isEmpty()) forms.pm = locale.pmText().toStdString();
  describeShortDate(locale.dateFormat(QLocale::ShortFormat), forms);
  return forms;
}

}  // namespace

LocaleForms LocaleForms::fromSystem() { return fromQLocale(QLocale::system()); }

LocaleForms LocaleForms::fromLocaleName(const std::string& name) {
  return fromQLocale(QLocale(QString::fromStdString(name)));
}

}  // namespace brevant
