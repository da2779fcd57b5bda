#pragma once

#include <QDialog>

// Program title, version, Qt version, build date and revision, in Chinese.
class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    DialogAbout();
    ~DialogAbout() override;
};
