/*
 * Takes a database file from the user and has the database manager encrypt or decrypt it. The load
 * slot sets filePath, the one value that both action slots work on, and the text field merely
 * displays it. Both actions run through Convert and differ in the option and the texts they pass.
 * Success clears the path, so the next conversion needs a new pick; a failure keeps it for another
 * try.
 */
#include "ui/shell/DialogSqliteDBFileManagement.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The option handed to ConvertSqliteFile selects the direction: the first is passed for
// encrypting, the second for decrypting.
const char* const kCreateKey = "QSQLITE_CREATE_KEY";
const char* const kRemoveKey = "QSQLITE_REMOVE_KEY";

QPushButton* NewButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

DialogSqliteDBFileManagement::DialogSqliteDBFileManagement()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("加解密sqlite数据库"));
    resize(200, 100);

    pathField = new QLineEdit(this);
    pathField->setObjectName(QStringLiteral("lineEdit_file_path"));
    QPushButton* load = NewButton(QStringLiteral("加载文件"), "pushButton_file_path", this);
    connect(load, &QPushButton::clicked, this, &DialogSqliteDBFileManagement::on_pushButton_file_path_clicked);
    QPushButton* encrypt = NewButton(QStringLiteral("加密"), "pushButton_encrypt", this);
    connect(encrypt, &QPushButton::clicked, this, &DialogSqliteDBFileManagement::on_pushButton_encrypt_clicked);
    QPushButton* decrypt = NewButton(QStringLiteral("解密"), "pushButton_unencrypt", this);
    connect(decrypt, &QPushButton::clicked, this, &DialogSqliteDBFileManagement::on_pushButton_unencrypt_clicked);

    auto* layout = new QGridLayout(this);
    // The grid has ten columns: the path field spans 0 to 8 and the load button takes 9. Below,
    // the two actions span 3 to 4 and 6 to 7, which keeps them near the middle.
    layout->addWidget(pathField, 0, 0, 1, 9);
    layout->addWidget(load, 0, 9);
    layout->addWidget(encrypt, 1, 3, 1, 2);
    layout->addWidget(decrypt, 1, 6, 1, 2);
}

DialogSqliteDBFileManagement::~DialogSqliteDBFileManagement() = default;

void DialogSqliteDBFileManagement::on_pushButton_file_path_clicked()
{
    QString dir;
    // The file dialog starts in the folder of the configured database: "/data/otc/main.db" gives
    // "/data/otc". Without a database or a slash in its path, dir stays empty and the file dialog
    // chooses its own start.
    if (DatabaseManager* db = GetDatabase()) {
        const QString configured = db->GetDbFile();
        const int slash = configured.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            dir = configured.left(slash);
    }
    // A cancelled dialog returns an empty string, which replaces an earlier choice. The field is
    // emptied with it, and Convert refuses to run until a file is picked.
    filePath = Dialogs::GetOpenFileName(this, QStringLiteral("打开数据库文件:"), dir, tr("db files (*.db)"));
    if (filePath.isEmpty())
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
    pathField->setText(filePath);
}

// Needs a picked file and a loaded database; each missing one is reported in a box before anything
// is converted.
void DialogSqliteDBFileManagement::Convert(const QString& option, const QString& emptyText, const QString& doneText)
{
    if (filePath.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), emptyText);
        return;
    }
    DatabaseManager* db = GetDatabase();
    if (!db) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("NO database loaded."));
        return;
    }
    // The message has two uses: the error text when the call returns false, and an optional note
    // after a success, shown on a line below doneText.
    QString message;
    if (!db->ConvertSqliteFile(filePath, option, message)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), message);
        return;
    }
    // A converted file whose new name was taken keeps its old name; say so.
    Dialogs::Information(this, QStringLiteral("提示:"),
                         message.isEmpty() ? doneText : doneText + QLatin1Char('\n') + message);
    // A conversion can rename the file, so the old path may no longer lead to it.
    filePath.clear();
    pathField->clear();
}

void DialogSqliteDBFileManagement::on_pushButton_encrypt_clicked()
{
    Convert(QLatin1String(kCreateKey), QStringLiteral("文件为空,请加载文件!"), QStringLiteral("加密成功!"));
}

void DialogSqliteDBFileManagement::on_pushButton_unencrypt_clicked()
{
    Convert(QLatin1String(kRemoveKey), QStringLiteral("文件为空，请加载文件!"), QStringLiteral("解密成功!"));
}
