#include "service/ReceiveListPrinter.h"

#include "app/ColorListBox.h"
#include "controls/ListBox.h"

namespace service {

ReceiveListPrinter::ReceiveListPrinter(platform::CListBox& list, ConsoleReporter& reporter)
    : m_list(list), m_reporter(reporter) {
    m_list.SetRowObserver(this);
}

ReceiveListPrinter::~ReceiveListPrinter() {
    m_list.SetRowObserver(nullptr);
}

void ReceiveListPrinter::BeginInsertRows(int first, int last) {
    m_newFirst = first;
    m_newLast = last;
}

void ReceiveListPrinter::RowChanged(int row) {
    if (row < m_newFirst || row > m_newLast) return;
    if (m_list.GetItemData(row) != app::kEventLineColour) return;
    m_reporter.Report("event", m_list.GetText(row));
    // Reported once: a later change of the same row is not a new event. Rows are added
    // one at a time, so nothing else is waiting.
    Forget();
}

}  // namespace service
