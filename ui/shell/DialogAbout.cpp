/*
 * Composes the about box once, in the constructor, as a column of labels under the product title.
 * The texts mix constants of the program with values asked for at run time, and nothing is
 * refreshed later.
 */
#include "ui/shell/DialogAbout.h"

#include "app/AppVersion.h"
#include "ui/shell/ProgramTitle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The Qt line names the Qt the program runs on.
const char* const kRevision = "606";

// The parent owns the label, so callers may drop the returned pointer. Wrapping is meant for texts
// that are too long for the fixed width of 400.
QLabel* AddLabel(QVBoxLayout* layout, const QString& text, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    layout->addWidget(label);
    return label;
}

} // namespace

DialogAbout::DialogAbout()
    : QDialog(nullptr)
{
    const QString product = QString::fromUtf8(kProductTitle);
    setWindowTitle(QStringLiteral("关于 %1").arg(product));
    setFixedSize(400, 300);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    AddLabel(layout, QStringLiteral("<h2>%1 V%2</h2>").arg(product, QLatin1String(kAppVersion)), true, this);
    // QT_POINTER_SIZE counts bytes, so 8 gives "64" and 4 gives "32".
    AddLabel(layout,
             QStringLiteral("<h3>基于 Qt %1（%2 位）</h3>").arg(QLatin1String(qVersion())).arg(QT_POINTER_SIZE * 8),
             false, this);
    AddLabel(layout, QStringLiteral("构建日期：%1").arg(BuildDate().toString(QStringLiteral("yyyy-MM-dd"))), false,
             this);
    AddLabel(layout, QStringLiteral("修订版本：%1").arg(QLatin1String(kRevision)), false, this);
    AddLabel(layout,
             QStringLiteral("版权所有 © %1，保留一切权利。本程序及其文档归制作方所有，仅许可使用，不予出售。")
                 .arg(QLatin1String(kMakerName)),
             true, this);
    AddLabel(layout,
             QStringLiteral("本程序按“原样”提供，不作任何形式的担保，包括但不限于设计、适销性及特定用途适用性的担保。"),
             true, this);
}

// The labels and the layout are children of the dialog and go with it.
DialogAbout::~DialogAbout() = default;
