// Counts the messages the device library posts to the main window and those the window has
// handled, by kind. The posting side wraps the post function of the window's MessageWindow; the
// handling side filters the events as they reach the object behind it. Posting order is kept,
// so each delivered event is matched with the message that was posted for it.
#pragma once

#include "mx7730.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class MessageTally : public QObject {
public:
    // `window` is the main window's MessageWindow, `receiver` the object its posts turn into
    // events for. Only one tally may be attached at a time.
    MessageTally(MessageWindow *window, QObject *receiver);
    ~MessageTally() override;
    MessageTally(const MessageTally &) = delete;
    MessageTally &operator=(const MessageTally &) = delete;

    long long posted() const { return m_posted.load(); }
    long long delivered() const { return m_delivered; }
    long long pending() const { return posted() - delivered(); }
    long long measurementMessagesPosted() const { return m_measurementPosted.load(); }
    long long measurementMessagesHandled() const { return m_measurementHandled; }
    long long deviceChangesHandled() const { return m_deviceChangesHandled; }
    long long otherMessagesHandled() const { return m_otherHandled; }
    // Deliveries of an event posted by no one through the window: must stay 0.
    long long unmatchedDeliveries() const { return m_unmatched; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);

    MessageWindow *m_window;
    QObject *m_receiver;
    void (*m_originalPost)(MessageWindow *, uint32_t, intptr_t, intptr_t);

    // Held across the original post, so the queue's order is the order of the events.
    std::mutex m_mutex;
    std::deque<uint32_t> m_inFlight;
    std::atomic<long long> m_posted{0};
    std::atomic<long long> m_measurementPosted{0};

    // GUI thread only
    long long m_delivered = 0;
    long long m_measurementHandled = 0;
    long long m_deviceChangesHandled = 0;
    long long m_otherHandled = 0;
    long long m_unmatched = 0;
};
