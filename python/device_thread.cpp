/*
 * Runs an event loop on a thread of its own and feeds it closures through a context object that
 * lives there.
 */
#include "device_thread.h"

#include <QMetaObject>

DeviceThread::DeviceThread()
{
    m_thread.setObjectName(QStringLiteral("mx7730 device"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

DeviceThread::~DeviceThread()
{
    m_thread.quit();
    // Work still finishing there may need the Python lock; waiting with it held could deadlock.
    pybind11::gil_scoped_release release;
    m_thread.wait();
    delete m_context;   // its thread has ended: nothing else can touch it
}

void DeviceThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}
