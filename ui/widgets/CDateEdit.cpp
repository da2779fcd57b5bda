/*
 * Adds a "no date" state on top of QDateEdit, which keeps a valid date underneath at all times.
 * Two flags carry it: empty blanks the field, and only together with nullable does it change what
 * reading, keys, focus and validation do. The base class may write its text again at any time, so
 * the blank is restored on show and on every paint.
 */
#include "ui/widgets/CDateEdit.h"

#include "foundation/DeskClock.h"
#include "foundation/PackedDateTime.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

struct CDateEdit::Private
{
    explicit Private(CDateEdit* edit)
        : owner(edit)
    {
    }

    bool NullAndEmpty() const { return nullable && empty; }

    QLineEdit* TextField() const
    {
        // Qt's own object name for the line edit inside a spin box; callers handle null.
        return owner->findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit"));
    }

    // An empty edit always shows a blank field, whatever the spin box wrote.
    void ApplyEmpty() const
    {
        if (!empty)
            return;
        // Clearing only a field that has text keeps paintEvent from asking for a repaint each time
        // it runs.
        QLineEdit* field = TextField();
        if (field && !field->text().isEmpty())
            field->clear();
    }

    CDateEdit* owner;
    bool empty = false;
    bool nullable = false;
};

CDateEdit::CDateEdit(QWidget* parent)
    : QDateEdit(parent)
    , d(std::make_unique<Private>(this))
{
}

CDateEdit::~CDateEdit() = default;

void CDateEdit::setNullable(bool on)
{
    d->nullable = on;
    update();
}

bool CDateEdit::isNullable() const
{
    return d->nullable;
}

// Without nullable the field goes blank, yet date() still gives the value underneath.
void CDateEdit::setEmpty(bool on)
{
    d->empty = on;
    d->ApplyEmpty();
}

bool CDateEdit::isEmpty() const
{
    return d->empty;
}

// Not virtual in the base: a call through a QDateEdit pointer gets the date underneath, even while
// the field is blank.
QDate CDateEdit::date() const
{
    return d->NullAndEmpty() ? QDate() : QDateEdit::date();
}

QDateTime CDateEdit::dateTime() const
{
    return d->NullAndEmpty() ? QDateTime() : QDateEdit::dateTime();
}

void CDateEdit::setDateTime(const QDateTime& dateTime)
{
    if (d->nullable && !dateTime.isValid()) {
        setEmpty(true);
        return;
    }
    // Cleared before the base setter, so that a handler of its change signals already reads the
    // new value.
    d->empty = false;
    QDateEdit::setDateTime(dateTime);
}

void CDateEdit::setDate(const QDate& date)
{
    if (d->nullable && !date.isValid()) {
        setEmpty(true);
        return;
    }
    d->empty = false;
    QDateEdit::setDate(date);
}

void CDateEdit::setTime(const QTime& time)
{
    if (d->nullable && !time.isValid()) {
        setEmpty(true);
        return;
    }
    d->empty = false;
    QDateEdit::setTime(time);
}

QSize CDateEdit::sizeHint() const
{
    const QSize base = QDateEdit::sizeHint();
    return QSize(base.width() + 3, base.height());
}

QSize CDateEdit::minimumSizeHint() const
{
    const QSize base = QDateEdit::minimumSizeHint();
    return QSize(base.width() + 3, base.height());
}

void CDateEdit::mousePressEvent(QMouseEvent* event)
{
    // Read first, as the base handler may open the calendar. A press that opens none leaves the
    // edit empty.
    const bool wasEmpty = d->empty;
    QDateEdit::mousePressEvent(event);
    // Opening the calendar on an empty edit starts from today.
    if (d->nullable && wasEmpty && calendarPopup()) {
        QCalendarWidget* calendar = calendarWidget();
        if (calendar && calendar->isVisible()) {
            setDateTime(ClockDateTime());
            // The popup opened on the date underneath, so it has to be moved to today as well.
            calendar->setSelectedDate(QDateEdit::date());
        }
    }
}

void CDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (d->NullAndEmpty() && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // A digit edits today's date: the current section is selected so that
        // the digit replaces it, as in a date edit that got the focus.
        const Section section = currentSection();
        // The section is read before this call, since writing the new text can move the cursor.
        setDateTime(ClockDateTime());
        if (section != NoSection)
            setSelectedSection(section);
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (d->NullAndEmpty() && key == Qt::Key_Tab) {
        // Skips QDateEdit's own key handling, which works on date sections that a blank field does
        // not have.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    if (d->nullable && key == Qt::Key_Backspace) {
        QLineEdit* field = d->TextField();
        // Only Backspace over the fully selected text empties the edit; otherwise it deletes as
        // usual.
        if (field && field->hasSelectedText() && field->selectedText() == field->text()) {
            setDateTime(QDateTime());
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void CDateEdit::paintEvent(QPaintEvent* event)
{
    d->ApplyEmpty();
    QDateEdit::paintEvent(event);
}

void CDateEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
}

void CDateEdit::showEvent(QShowEvent* event)
{
    QDateEdit::showEvent(event);
    d->ApplyEmpty();
}

bool CDateEdit::focusNextPrevChild(bool next)
{
    // QDateEdit would step through its sections first; from a blank field the focus leaves at
    // once.
    if (d->NullAndEmpty())
        return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

QValidator::State CDateEdit::validate(QString& input, int& pos) const
{
    // A blank text does not match the date format, and the base class would correct it back to a
    // date.
    if (d->NullAndEmpty())
        return QValidator::Acceptable;
    return QDateEdit::validate(input, pos);
}
