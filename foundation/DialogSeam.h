#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QLineEdit>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// Every modal box, input dialog, file dialog and modal exec of the program goes
// through here, so that tests can answer them without a blocking event loop.
namespace Dialogs {

struct Request
{
    enum Kind { Message, Text, Item, Int, Double, OpenFile, OpenFiles, SaveFile, Directory, Exec, Color, Font };
    Kind kind = Message;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;          // message, label, or file-dialog start directory
    QString filter;        // file dialogs
    QStringList items;     // item input
    QString defaultText;   // text / item input
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QDialog* dialog = nullptr;  // Exec
    QColor color;               // Color: initial colour
    QFont font;                 // Font: initial font
};

struct Answer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    bool ok = false;          // input dialogs: accepted
    QString text;             // text, item, one file or directory; empty = cancelled
    QStringList texts;        // several files
    int intValue = 0;
    double doubleValue = 0.0;
    int result = 0;           // Exec: QDialog::Accepted / Rejected or done() code
    QColor color;             // Color: the colour chosen; invalid = cancelled
    QFont font;               // Font: the font chosen (when ok)
};

using Handler = std::function<Answer(const Request&)>;

// Replaces the real dialogs (tests); an empty handler restores them.
void SetHandler(Handler handler);
bool HasHandler();

QMessageBox::StandardButton Message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

inline QMessageBox::StandardButton Critical(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{ return Message(QMessageBox::Critical, parent, title, text, buttons); }
inline QMessageBox::StandardButton Warning(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{ return Message(QMessageBox::Warning, parent, title, text, buttons); }
inline QMessageBox::StandardButton Information(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{ return Message(QMessageBox::Information, parent, title, text, buttons); }
inline QMessageBox::StandardButton Question(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{ return Message(QMessageBox::Question, parent, title, text, buttons, defaultButton); }

QString GetText(QWidget* parent, const QString& title, const QString& label,
                QLineEdit::EchoMode mode = QLineEdit::Normal, const QString& text = QString(),
                bool* ok = nullptr);
QString GetItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                int current = 0, bool editable = true, bool* ok = nullptr);
int GetInt(QWidget* parent, const QString& title, const QString& label, int value = 0,
           int min = -2147483647, int max = 2147483647, int step = 1, bool* ok = nullptr);
double GetDouble(QWidget* parent, const QString& title, const QString& label, double value = 0,
                 double min = -2147483647, double max = 2147483647, int decimals = 1, bool* ok = nullptr);

QString GetOpenFileName(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
                        const QString& filter = QString());
QStringList GetOpenFileNames(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
                             const QString& filter = QString());
QString GetSaveFileName(QWidget* parent, const QString& caption = QString(), const QString& dir = QString(),
                        const QString& filter = QString());
QString GetExistingDirectory(QWidget* parent, const QString& caption = QString(), const QString& dir = QString());

// Colour dialog: an invalid colour when cancelled.
QColor GetColor(const QColor& initial, QWidget* parent = nullptr, const QString& title = QString());
// Font dialog: *ok false (and the initial font) when cancelled.
QFont GetFont(bool* ok, const QFont& initial, QWidget* parent = nullptr, const QString& title = QString());

// Runs a modal dialog of the program (QDialog::exec) or hands it to the test handler.
int Exec(QDialog* dialog);

} // namespace Dialogs
