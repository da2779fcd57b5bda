#pragma once

#include <QDialog>

class QButtonGroup;

// What the user wants the workstation for; "保存" stores the chosen role
// (0 to 6) as the user's setting "quick_role", which picks the page of the
// quick-button panel.
class DialogRoleSelect : public QDialog
{
    Q_OBJECT
public:
    DialogRoleSelect();
    ~DialogRoleSelect() override;

    QButtonGroup* Group() const { return group; }
    int CurrentChoice() const { return choice; }

public slots:
    void on_pushButton_save_clicked();
    void on_groupbutton_clicked(int id);

private:
    QButtonGroup* group = nullptr;
    int choice = 5;
};
