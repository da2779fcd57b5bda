/*
 * Checks a volatility point's texts in turn and stops at the first bad one with a critical box and
 * false, so the user sees one error at a time. The mode then decides whether the point is saved
 * and whether the outcome is shown.
 */
#include "app/records/CurvePoints.h"

#include "foundation/DialogSeam.h"
#include "foundation/TenorSchedule.h"
#include "stores/SecurityTexts.h"

bool VolSurfacePoint::CheckAndSave(QWidget* parent, int mode) const
{
    QString error;
    if (!CheckSecurityCode(UndrlygSecuCode, error)) {
        Dialogs::Critical(parent, QStringLiteral("证券代码错误："), error);
        return false;
    }
    if (!IsNonNegativeNumber(Volatility)) {
        Dialogs::Critical(parent, QStringLiteral("波动率错误："), QStringLiteral("请输入数字"));
        return false;
    }
    if (!IsNonNegativeNumber(UndrlygPrice)) {
        Dialogs::Critical(parent, QStringLiteral("标的价格错误："), QStringLiteral("请输入数字"));
        return false;
    }
    if (!IsTenorText(Duration)) {
        Dialogs::Critical(parent, QStringLiteral("期限格式错误："),
                          QStringLiteral("请输入正确的期限格式\n示例：1D、1W、1M或1Y"));
        return false;
    }
    // Mode 0 only validates: nothing is written.
    if (mode == 0)
        return true;
    const bool saved = Save();
    if (mode == 1)
        return true;
    // Reached for modes other than 0 and 1, which alone report the save in a box.
    if (saved)
        Dialogs::Information(parent, QStringLiteral("提示："), QStringLiteral("保存成功"));
    else
        Dialogs::Critical(parent, QStringLiteral("错误："), QStringLiteral("保存失败"));
    return saved;
}
