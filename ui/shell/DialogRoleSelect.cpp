/*
 * Offers the roles as radio buttons and saves the picked one as a user setting. A role's index in
 * kRoles is also its button id and the number saved, so reordering the table would change the
 * meaning of stored settings. The constructor checks a default and then lets a stored value
 * replace it. Clicks only update choice; the setting is written by the save slot alone.
 */
#include "ui/shell/DialogRoleSelect.h"

#include "app/UserConfig.h"
#include "net/ClientFacade.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The row is the place on screen and is independent of the id: id 2 stands in row 1, directly
// under the question in row 0. Rows can be rearranged without touching saved values.
struct Role
{
    const char* button;
    const char* description;
    int row;
};

// By id, the value stored in "quick_role".
const Role kRoles[] = {
    {"第三方估值。", "我是托管、风控、监管，我要第三方估值参考", 3},
    {"结构化投资。", "我是基金经理，我要复制雪球等期权结构", 2},
    {"全资产管理。", "我是管理人，我要管理场内场外资产", 1},
    {"研究和定价。", "我是产品研究员、衍生品销售，我要设计结构、期权定价", 4},
    {"估值参数。", "我是波动率、数据研究员，我要下载、上传估值参数", 5},
    {"查看全部。", "我随便看看", 6},
    {"定义快捷操作", "我是专业用户，我要定义自己的快捷操作", 7},
};
// Index of the entry checked when nothing usable is stored. It has to agree with the initial value
// of choice in the header, also 5.
constexpr int kViewAll = 5;
const char* const kRoleKey = "quick_role";

} // namespace

DialogRoleSelect::DialogRoleSelect()
    : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("用户角色切换"));
    resize(300, 400);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QRadioButton{font-size:20px;font:楷体;padding:3;color: black;};"));

    auto* layout = new QGridLayout(this);
    layout->setVerticalSpacing(30);
    auto* question = new QLabel(QStringLiteral("您想用Velk干嘛？"), this);
    question->setStyleSheet(QStringLiteral("font-size:20px;"));
    layout->addWidget(question, 0, 0);

    group = new QButtonGroup(this);
    group->setExclusive(true);
    const int roleCount = static_cast<int>(sizeof(kRoles) / sizeof(kRoles[0]));
    for (int id = 0; id < roleCount; ++id) {
        auto* radio = new QRadioButton(QString::fromUtf8(kRoles[id].button), this);
        radio->setObjectName(QStringLiteral("radioButton_role%1").arg(id));
        if (id == kViewAll)
            radio->setChecked(true);
        group->addButton(radio, id);
        layout->addWidget(radio, kRoles[id].row, 0);
        layout->addWidget(new QLabel(QString::fromUtf8(kRoles[id].description), this), kRoles[id].row, 1);
    }
    // idClicked comes from user clicks and not from setChecked(), which is why the restoring code
    // below sets choice itself.
    connect(group, &QButtonGroup::idClicked, this, &DialogRoleSelect::on_groupbutton_clicked);

    const QString stored = GetUserConfig(CurrentUserName(), QLatin1String(kRoleKey));
    if (!stored.isEmpty()) {
        bool ok = false;
        int id = stored.toInt(&ok, 10);
        // Text that is not a number counts as role 0. A number without a button, such as 9, finds
        // nothing below and leaves the default checked.
        if (!ok)
            id = 0;
        if (QAbstractButton* button = group->button(id)) {
            button->setChecked(true);
            choice = id;
        }
    }

    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_close"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("pushButton_save"));
    save->setMaximumWidth(170);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &DialogRoleSelect::on_pushButton_save_clicked);
    // The roles fill rows 1 to 7, so the buttons take row 8; an eighth role would need them moved
    // down.
    layout->addWidget(closeButton, 8, 0);
    layout->addWidget(save, 8, 1);
}

DialogRoleSelect::~DialogRoleSelect() = default;

void DialogRoleSelect::on_groupbutton_clicked(int id)
{
    choice = id;
}

void DialogRoleSelect::on_pushButton_save_clicked()
{
    // The id is read from the group, not from choice. One button is checked from the start and the
    // group is exclusive, so checkedId() is not -1 here.
    SetUserConfig(CurrentUserName(), QLatin1String(kRoleKey), QString::number(group->checkedId()));
    close();
}
