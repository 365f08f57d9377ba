#pragma once
// Watches the receive list and reports every new event line (a red row: item data 255),
// once, as it is added. Data rows and later changes of rows are not reported. Window
// thread only, like the list it observes; attach it for as long as it lives.
#include "controls/ListBoxObserver.h"
#include "service/ConsoleReporter.h"

namespace platform {
class CListBox;
}

namespace service {

class ReceiveListPrinter final : public platform::ListBoxObserver {
  public:
    // Observes list from now until destruction.
    ReceiveListPrinter(platform::CListBox& list, ConsoleReporter& reporter);
    ~ReceiveListPrinter() override;
    ReceiveListPrinter(const ReceiveListPrinter&) = delete;
    ReceiveListPrinter& operator=(const ReceiveListPrinter&) = delete;

    void BeginInsertRows(int first, int last) override;
    void EndInsertRows() override {}
    void BeginRemoveRows(int, int) override { Forget(); }
    void EndRemoveRows() override {}
    void BeginReset() override { Forget(); }
    void EndReset() override {}
    void RowChanged(int row) override;
    void SelectionChanged(int) override {}
    void TopIndexChanged(int) override {}
    void HorizontalExtentChanged(int) override {}

  private:
    void Forget() { m_newFirst = m_newLast = -1; }

    platform::CListBox& m_list;
    ConsoleReporter& m_reporter;
    // The rows added last whose colour is still to come: an event line is added as a row,
    // then coloured. Any other change of the list ends the wait.
    int m_newFirst = -1;
    int m_newLast = -1;
};

}  // namespace service
