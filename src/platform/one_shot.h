#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <utility>

namespace mivo {

// An event a coroutine waits for: it settles once, on the first settle() or when an object it
// watches is destroyed. Kept in the waiting coroutine's own frame, it outlives the objects it
// watches, so the wait always ends (QCoro's own signal wait never resumes when its sender dies).
class OneShot : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isSettled() const { return m_settled; }
    // The wait also ends when `object` goes.
    void watch(QObject *object) { connect(object, &QObject::destroyed, this, &OneShot::settle); }

    // Until settled, or at most `deadline` (none when negative).
    QCoro::Task<> wait(std::chrono::milliseconds deadline = std::chrono::milliseconds{-1})
    {
        if (!m_settled)
            co_await qCoro(this, &OneShot::settled, deadline);
    }

public Q_SLOTS:
    void settle()
    {
        if (!std::exchange(m_settled, true))
            Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

} // namespace mivo
