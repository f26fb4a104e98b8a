// Answers the message boxes a test raises: every 5 ms it looks for the active
// modal box, records what it shows and presses the next planned button.
#pragma once

#include <QMessageBox>
#include <functional>
#include <QString>
#include <QTimer>
#include <vector>

namespace kelvory::testing {

struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QWidget* parent;
};

class BoxAnswerer {
public:
    // Presses these buttons, one a box, in order; boxes beyond the plan are left open.
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers);
    ~BoxAnswerer();

    const std::vector<SeenBox>& seen() const { return seen_; }
    // Runs when a box has been seen, just before it is answered.
    std::function<void()> beforeAnswer;
    // Runs the event loop until `count` boxes have been answered or the time is up.
    bool WaitForBoxes(size_t count, int timeoutMs = 20000);

private:
    void Poll();

    std::vector<QMessageBox::StandardButton> answers_;
    std::vector<SeenBox> seen_;
    QTimer timer_;
};

// Runs the event loop until `done()` is true or the time is up; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace kelvory::testing
