#include "quotes/PanelInquiryBatch.h"
#include "quotes/QuotePanels.h"
#include "quotes/ResponseWindowHooks.h"

#include <gtest/gtest.h>

// The response management's batch button reaches the one batch inquiry panel
// that the quote windows' registration installs.
TEST(QuotePanels, TheBatchButtonReachesOneBatchInquiryPanel)
{
    RegisterQuotePanels();
    QWidget* made = ResponseWindowHooks::BatchInquiryPanel();
    ASSERT_NE(qobject_cast<PanelInquiry_Batch*>(made), nullptr);
    EXPECT_EQ(ResponseWindowHooks::BatchInquiryPanel(), made);
    delete made;
}
