#pragma once

#include <QDialog>

// Product identifier, version, Qt version, build date and revision.
class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    DialogAbout();
    ~DialogAbout() override;
};
