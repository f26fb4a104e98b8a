/*
 * A timer polls for the active modal box from whichever event loop is running, the box's own
 * included. Each box is recorded first and then answered from the plan, so the number of records
 * is also the position in the plan. Waiting runs a nested event loop, which keeps that timer
 * firing.
 */
#include "tests/support/box_answerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEventLoop>

namespace kelvory::testing {

BoxAnswerer::BoxAnswerer(std::vector<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

BoxAnswerer::~BoxAnswerer() { timer_.stop(); }

void BoxAnswerer::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The property keeps a later tick from answering the same box twice.
    if (!box || !box->isVisible() || box->property("answered").toBool() || seen_.size() >= answers_.size()) return;
    box->setProperty("answered", true);
    QMessageBox::StandardButtons buttons;
    for (QAbstractButton* b : box->buttons()) buttons |= box->standardButton(b);
    QPushButton* defaultButton = box->defaultButton();
    seen_.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(), buttons,
                            defaultButton ? box->standardButton(defaultButton) : QMessageBox::NoButton,
                            box->parentWidget()});
    if (beforeAnswer) beforeAnswer();
    // This box is already in seen_, so the first box takes answers_[0].
    QAbstractButton* answer = box->button(answers_[seen_.size() - 1]);
    if (answer) answer->click();
}

bool BoxAnswerer::WaitForBoxes(size_t count, int timeoutMs) {
    return ProcessEventsUntil([&] { return seen_.size() >= count; }, timeoutMs);
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // With the loop as receiver, a timeout still pending when the loop is destroyed does nothing.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

}  // namespace kelvory::testing
