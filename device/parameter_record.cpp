/*
 * Keeps the device's parameter record as raw bytes and moves it in and out through the MXS calls.
 * read() fills m_bytes, fields() views the front of those same bytes as DeviceParameters, and
 * write() passes on that view's address, so a change made through the reference is what the device
 * receives. A read must succeed first, because write() goes through fields(), which throws on an
 * empty buffer.
 */
#include "parameter_record.h"

#include <stdexcept>

ParameterRecord::ReadResult ParameterRecord::read(DeviceHandle handle)
{
    // Emptied before the first call, so no early return leaves an earlier record for write() to
    // send.
    m_bytes.clear();
    m_bytes.shrink_to_fit();

    uint32_t requiredSize = 0;
    const int32_t query = MXS_GetParameter(handle, 0, &requiredSize, nullptr);
    if (query != ResultBufferTooSmall)
        return {false, query};   // 0 here delivers neither a length nor a record: a failure too
    // The length decides an allocation: a library that reports a length no record can have
    // gets no buffer at all.
    if (requiredSize < MinimumParameterRecordSize || requiredSize > MaximumParameterRecordSize)
        return {false, query};

    std::vector<uint8_t> buffer(requiredSize);
    uint32_t sizeAfterRead = requiredSize;
    const int32_t result = MXS_GetParameter(handle, requiredSize, &sizeAfterRead,
                                            reinterpret_cast<DeviceParameters *>(buffer.data()));
    if (result != ResultSuccess)
        return {false, result};
    // Taken over only after success: bytes that a failed call may have left in the local buffer
    // never reach m_bytes.
    m_bytes = std::move(buffer);
    return {true, ResultSuccess};
}

int32_t ParameterRecord::write(DeviceHandle handle) const
{
    return MXS_SetParameter(handle, &fields());
}

DeviceParameters &ParameterRecord::fields()
{
    // A record longer than the struct passes; its tail stays in m_bytes, out of reach of the
    // returned reference.
    if (m_bytes.size() < sizeof(DeviceParameters))
        throw std::logic_error("parameter record used before a successful read");
    return *reinterpret_cast<DeviceParameters *>(m_bytes.data());
}

const DeviceParameters &ParameterRecord::fields() const
{
    return const_cast<ParameterRecord *>(this)->fields();
}

QString ParameterUpdateResult::errorText() const
{
    switch (failedStep) {
    case Step::Read:
        return parameterReadErrorText(code);
    case Step::Write:
        return QStringLiteral("Error in MXS_SetParameter, code ") + QString::number(code);
    case Step::Length:
        return QStringLiteral("The parameter record was not written: %1.").arg(detail);
    case Step::Backup:
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" is left intact.
        return QStringLiteral("The parameter record was not written: its backup could not be saved as %1 (%2).")
            .arg(backupPath, detail);
    case Step::ReadBack:
        return QStringLiteral("The parameter record was written, but reading it back failed: %1. "
                              "The record as it was before is kept in %2")
            .arg(parameterReadErrorText(code), backupPath);
    case Step::Verify:
        return QStringLiteral("The parameter record read back differs from what was written in %1. "
                              "The record as it was before is kept in %2")
            .arg(detail, backupPath);
    case Step::None:
        break;
    }
    return {};
}

ParameterUpdateResult updateParameters(DeviceHandle handle,
                                       const std::function<void(DeviceParameters &)> &patch)
{
    ParameterRecord record;
    if (const auto read = record.read(handle); !read.ok)
        return {ParameterUpdateResult::Step::Read, read.code, {}, {}};
    // The reference points into the local record, so the patch must not keep it past this call.
    patch(record.fields());
    if (const int32_t code = record.write(handle); code != ResultSuccess)
        return {ParameterUpdateResult::Step::Write, code, {}, {}};
    return {};
}

QString parameterReadErrorText(int32_t code)
{
    return QStringLiteral("Error in MXS_GetParameter, code ") + QString::number(code);
}

bool ParameterRecord::replaceWith(const std::vector<uint8_t> &bytes)
{
    // The empty test is needed as well: with nothing read, empty `bytes` would match at 0 == 0 and
    // count as replaced.
    if (m_bytes.empty() || bytes.size() != m_bytes.size())
        return false;
    m_bytes = bytes;
    return true;
}
