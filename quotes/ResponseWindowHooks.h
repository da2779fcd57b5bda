#pragma once

#include <functional>

class QWidget;

// Windows of this subsystem that the response management opens without
// linking their files: their owners install the makers at start.
namespace ResponseWindowHooks {

// The batch inquiry panel (one for the process, made on first use).
void SetBatchInquiryFactory(std::function<QWidget*()> make);
// Null (logged) without a maker.
QWidget* BatchInquiryPanel();

} // namespace ResponseWindowHooks
