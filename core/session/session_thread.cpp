#include "session/session_thread.h"

#include "session/library_use.h"

#include <QMetaObject>

SessionThread::SessionThread(const QString &name)
{
    m_thread.setObjectName(name);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_context, [this] { m_session = new DeviceSession; }, Qt::BlockingQueuedConnection);
}

SessionThread::~SessionThread()
{
    QMetaObject::invokeMethod(m_context, [this] {
        // Given back, never MXS_Done behind the back of the process's other sessions: only the
        // library's last user releases it.
        LibraryUse::leave(*m_session);
        m_session->releaseDevice();
        delete m_session;
        m_session = nullptr;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;   // its thread has ended: nothing else can touch it
}

void SessionThread::post(std::function<void(DeviceSession &)> work)
{
    QMetaObject::invokeMethod(m_context, [this, work = std::move(work)] { work(*m_session); }, Qt::QueuedConnection);
}
