// The one way the program reads and writes the board's parameter record.
//
// Reading is two calls: a size query (the library answers ResultBufferTooSmall with the length),
// then a read into a buffer of exactly that length. Writing always goes through
// updateParameters: read afresh, patch the fields the caller owns, write the same buffer back,
// so every byte the program does not interpret returns to the board as it came.
#pragma once

#include "mx7730.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class ParameterRecord {
public:
    struct ReadResult {
        bool ok;
        int32_t code;   // the code to report when !ok
    };
    // Reads the record afresh from the device. On failure the code to report is the size
    // query's own code when it is not ResultBufferTooSmall (0 included: it delivers no length),
    // ResultBufferTooSmall when the reported length is outside what a record can be, or the
    // second call's code; the record is then empty and no buffer was allocated past the query.
    ReadResult read(DeviceHandle handle);

    // MXS_SetParameter with the whole buffer; its code.
    int32_t write(DeviceHandle handle) const;

    // Takes `bytes` as the whole record, only when they are as long as the record read: the
    // library is never handed a buffer shorter than the length it reported. False otherwise,
    // with the record unchanged.
    bool replaceWith(const std::vector<uint8_t> &bytes);

    bool isEmpty() const { return m_bytes.empty(); }
    std::size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t> &bytes() const { return m_bytes; }

    // The known fields at the start of the buffer; only valid after a successful read.
    DeviceParameters &fields();
    const DeviceParameters &fields() const;

private:
    std::vector<uint8_t> m_bytes;
};

// Outcome of a read-patch-write, naming the step that failed. A guarded write (the device
// session's) adds a backup before the write and a read-back after it.
struct ParameterUpdateResult {
    enum class Step { None, Read, Write, Length, Backup, ReadBack, Verify };
    Step failedStep = Step::None;
    int32_t code = 0;
    QString backupPath;   // the record as it was before the write, when a backup was made
    QString detail;       // Length: the two lengths; Backup: why it failed; Verify: the fields that differ

    bool ok() const { return failedStep == Step::None; }
    // "Error in MXS_GetParameter, code -5" or "Error in MXS_SetParameter, code -5"; for the
    // guard's steps a sentence naming the backup.
    QString errorText() const;
};

// Reads the record, applies `patch` to its known fields and writes it back. If the read fails
// nothing is patched or written; if `patch` throws, the exception propagates and nothing is
// written. The buffer lives only for this call.
ParameterUpdateResult updateParameters(DeviceHandle handle,
                                       const std::function<void(DeviceParameters &)> &patch);

// "Error in MXS_GetParameter, code " followed by the code: what every reader reports.
QString parameterReadErrorText(int32_t code);
