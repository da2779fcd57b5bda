/*
 * Puts each modal question to an installed handler first and opens the real Qt dialog only when
 * there is none. A public function packs its arguments into a Request and passes it to Scripted;
 * if that returns true, the function takes its result from the matching field of the Answer. The
 * handler is one process-wide value behind a mutex, so setting it affects every later call from
 * any thread.
 */
#include "foundation/DialogSeam.h"
#include "foundation/MessageBoxFit.h"

#include <QColorDialog>
#include <QDialog>
#include <QFontDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QSpacerItem>
#include <mutex>

namespace Dialogs {

namespace {
// Held only while the handler is copied, replaced or tested, not while it runs.
std::mutex handlerMutex;
// A local static exists from its first use, so a handler can be set even during static
// initialisation. Callers must hold handlerMutex.
Handler& CurrentHandler()
{
    static Handler handler;
    return handler;
}

// On false the answer is left untouched and the caller goes on to the real dialog.
bool Scripted(const Request& request, Answer& answer)
{
    Handler handler;
    {
        // The copy is called after the lock is released. A handler may therefore open another
        // dialog or call SetHandler itself without deadlocking on this non-recursive mutex, and it
        // stays alive if another thread replaces it meanwhile.
        std::lock_guard<std::mutex> lock(handlerMutex);
        handler = CurrentHandler();
    }
    if (!handler)
        return false;
    answer = handler(request);
    return true;
}
} // namespace

// A call already under way finishes with its own copy of the old handler.
void SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    CurrentHandler() = std::move(handler);
}

bool HasHandler()
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    return static_cast<bool>(CurrentHandler());
}

// Widens the box so that its title is not cut off. Call it once the title, text and buttons are
// set and before the box is shown.
void FitTitle(QMessageBox& box)
{
    // A message box ignores a minimum width; a spacer across its grid holds
    // it open. The frame's buttons and margins take about 120 px beside the
    // title's text.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Relies on Qt laying out a message box in a grid; with another layout the box keeps its usual
    // width.
    if (!grid)
        return;
    // An empty title bar shows the program's name.
    const QString title = box.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box.windowTitle();
    // A title 200 px wide asks for 320 px.
    const int width = box.fontMetrics().horizontalAdvance(title) + 120;
    // The spacer goes into a new row below the last and spans all columns, so no single column is
    // stretched; its zero height asks for no extra space of its own. The layout takes ownership of
    // it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::StandardButton Message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    Request request;
    request.kind = Request::Message;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    Answer answer;
    // The handler's button is returned as it is, even if it is not among those offered. An Answer
    // left at its defaults gives NoButton.
    if (Scripted(request, answer))
        return answer.button;
    QMessageBox box(icon, title, text, buttons, parent);
    // With NoButton Qt chooses the default button itself.
    box.setDefaultButton(defaultButton);
    FitTitle(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The label travels in request.text and the initial text in defaultText. The echo mode is not part
// of the Request, so a handler cannot see it.
QString GetText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                const QString& text, bool* ok)
{
    Request request;
    request.kind = Request::Text;
    request.parent = parent;
    request.title = title;
    request.text = label;
    request.defaultText = text;
    Answer answer;
    if (Scripted(request, answer)) {
        if (ok)
            *ok = answer.ok;
        // A refusal gives an empty string even if the handler filled in a text.
        return answer.ok ? answer.text : QString();
    }
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}

QString GetItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                int current, bool editable, bool* ok)
{
    Request request;
    request.kind = Request::Item;
    request.parent = parent;
    request.title = title;
    request.text = label;
    request.items = items;
    // value() gives an empty string for an index out of range, where at() would assert.
    request.defaultText = items.value(current);
    Answer answer;
    if (Scripted(request, answer)) {
        if (ok)
            *ok = answer.ok;
        return answer.ok ? answer.text : QString();
    }
    return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

// The limits and the step go only to the Qt dialog, so a handler must itself keep intValue within
// them. A refusal returns the initial value, and only ok tells it from an accepted one.
int GetInt(QWidget* parent, const QString& title, const QString& label, int value, int min, int max, int step,
           bool* ok)
{
    Request request;
    request.kind = Request::Int;
    request.parent = parent;
    request.title = title;
    request.text = label;
    request.defaultText = QString::number(value);
    Answer answer;
    if (Scripted(request, answer)) {
        if (ok)
            *ok = answer.ok;
        return answer.ok ? answer.intValue : value;
    }
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

double GetDouble(QWidget* parent, const QString& title, const QString& label, double value, double min,
                 double max, int decimals, bool* ok)
{
    Request request;
    request.kind = Request::Double;
    request.parent = parent;
    request.title = title;
    request.text = label;
    // QString::number keeps six significant digits: 1234567.8 reaches the handler as 1.23457e+06.
    // A refusal still returns the exact value.
    request.defaultText = QString::number(value);
    Answer answer;
    if (Scripted(request, answer)) {
        if (ok)
            *ok = answer.ok;
        return answer.ok ? answer.doubleValue : value;
    }
    return QInputDialog::getDouble(parent, title, label, value, min, max, decimals, ok);
}

namespace {
// Shared by the four file dialogs; the start directory travels in text.
Request FileRequest(Request::Kind kind, QWidget* parent, const QString& caption, const QString& dir,
                    const QString& filter)
{
    Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.text = dir;
    request.filter = filter;
    return request;
}
} // namespace

// Does not look at answer.ok: an empty text is what means cancelled.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer answer;
    if (Scripted(FileRequest(Request::OpenFile, parent, caption, dir, filter), answer))
        return answer.text;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

// Reads texts, not text, so a handler that fills only text selects no files.
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer answer;
    if (Scripted(FileRequest(Request::OpenFiles, parent, caption, dir, filter), answer))
        return answer.texts;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    Answer answer;
    if (Scripted(FileRequest(Request::SaveFile, parent, caption, dir, filter), answer))
        return answer.text;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    Answer answer;
    if (Scripted(FileRequest(Request::Directory, parent, caption, dir, QString()), answer))
        return answer.text;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// A handler that leaves color unset cancels, because a default QColor is invalid.
QColor GetColor(const QColor& initial, QWidget* parent, const QString& title)
{
    Request request;
    request.kind = Request::Color;
    request.parent = parent;
    request.title = title;
    request.color = initial;
    Answer answer;
    if (Scripted(request, answer))
        return answer.color;
    return QColorDialog::getColor(initial, parent, title);
}

QFont GetFont(bool* ok, const QFont& initial, QWidget* parent, const QString& title)
{
    Request request;
    request.kind = Request::Font;
    request.parent = parent;
    request.title = title;
    request.font = initial;
    Answer answer;
    if (Scripted(request, answer)) {
        if (ok)
            *ok = answer.ok;
        return answer.ok ? answer.font : initial;
    }
    return QFontDialog::getFont(ok, initial, parent, title);
}

// A handler replaces the run altogether: exec is not called here, and the default result 0 equals
// QDialog::Rejected. A null dialog is still put to the handler, with no parent and no title;
// without a handler it gives 0.
int Exec(QDialog* dialog)
{
    Request request;
    request.kind = Request::Exec;
    request.dialog = dialog;
    request.parent = dialog ? dialog->parentWidget() : nullptr;
    request.title = dialog ? dialog->windowTitle() : QString();
    Answer answer;
    if (Scripted(request, answer))
        return answer.result;
    return dialog ? dialog->exec() : 0;
}

} // namespace Dialogs
