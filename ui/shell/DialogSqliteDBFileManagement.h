#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// Encrypts a SQLite file (to "<name>_encrypt.db") or takes the encryption off
// (back to "<name>.db") through the database manager's conversion. The file
// comes only from the file dialog; text typed into the path field is not used.
class DialogSqliteDBFileManagement : public QDialog
{
    Q_OBJECT
public:
    DialogSqliteDBFileManagement();
    ~DialogSqliteDBFileManagement() override;

    QString FilePath() const { return filePath; }

public slots:
    void on_pushButton_file_path_clicked();
    void on_pushButton_encrypt_clicked();
    void on_pushButton_unencrypt_clicked();

private:
    void Convert(const QString& option, const QString& emptyText, const QString& doneText);

    QString filePath;
    QLineEdit* pathField = nullptr;
};
