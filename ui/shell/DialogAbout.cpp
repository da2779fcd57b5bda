#include "ui/shell/DialogAbout.h"

#include "app/AppVersion.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The build stamp of the released program, shown as it stands; the Qt line
// names the Qt the program runs on, not the one the release was built with.
const char* const kBuiltText = "Built on April 13 2022 14:59:09";
const char* const kRevision = "606";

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
    const QString product = QLatin1String(kProductId);
    setWindowTitle(QStringLiteral("About %1").arg(product));
    setFixedSize(400, 300);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    AddLabel(layout, QStringLiteral("<h2>%1 %2<h2>").arg(product, QLatin1String(kAppVersion)), false, this);
    AddLabel(layout,
             QStringLiteral("<h3>Based on Qt %1 (%2 bit)<h3>")
                 .arg(QLatin1String(qVersion()))
                 .arg(QT_POINTER_SIZE * 8),
             false, this);
    AddLabel(layout, QLatin1String(kBuiltText), false, this);
    AddLabel(layout, QStringLiteral("From revision %1").arg(QLatin1String(kRevision)), false, this);
    AddLabel(layout,
             QStringLiteral("版权所有 © %1，保留一切权利。本程序及其文档归制作方所有，仅许可使用，不予出售。")
                 .arg(QLatin1String(kMakerName)),
             true, this);
    AddLabel(layout,
             QStringLiteral("The program is provided AS IS with NO WARRANTY OF ANY KIND, INCLUDING THE WARRANTY "
                            "OF DESIGN, MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE."),
             true, this);
}

DialogAbout::~DialogAbout() = default;
