#pragma once
// A transport record in its archive form, as the options panels keep the
// copies they edit.
#include <QByteArray>
#include <exception>
#include <utility>
#include <vector>

#include "platform/Archive.h"

namespace ProgramRecords {

template <class Record>
QByteArray RecordBytes(const Record& record) {
    CMemStream stream;
    {
        CArchive out(stream, CArchive::store);
        Record copy = record;
        copy.Serialize(out);
        out.Flush();
    }
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The record from its archive form; false (record untouched) unless the bytes read back whole.
template <class Record>
bool ReadRecordBytes(const QByteArray& bytes, Record& record) {
    if (bytes.isEmpty()) return false;
    try {
        CMemStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        Record read;
        {
            CArchive in(stream, CArchive::load);
            read.Serialize(in);
        }
        if (stream.Position() != stream.Bytes().size()) return false;
        record = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ProgramRecords
