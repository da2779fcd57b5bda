#include "ui/widgets/ChineseDates.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLocale>

namespace {

const QLocale& DeskLocale()
{
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

// A widget is polished once before it is first shown: the moment to give a date
// editor or calendar made with any locale the desk's.
class ChineseDateFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        if (auto* edit = qobject_cast<QDateTimeEdit*>(watched)) {
            // Only the locale's own short date is replaced; a format a window
            // chose (a time, yyyyMMdd) stays.
            const QString format = edit->displayFormat();
            const bool localeDefault = format == edit->locale().dateFormat(QLocale::ShortFormat)
                                       || format == QLocale::c().dateFormat(QLocale::ShortFormat);
            edit->setLocale(DeskLocale());
            if (localeDefault)
                edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        } else if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) {
            calendar->setLocale(DeskLocale());
        }
        return false;
    }
};

} // namespace

QObject* UseChineseDates(QApplication& app)
{
    QLocale::setDefault(DeskLocale());
    auto* filter = new ChineseDateFilter(&app);
    app.installEventFilter(filter);
    return filter;
}
