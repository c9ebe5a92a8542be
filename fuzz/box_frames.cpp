// A box file's bytes, walked frame by frame as opening a box walks them:
// after damage reading resumes at the next whole frame.
#include "fuzz_check.h"
#include "record_support.h"
#include "storage/box_frame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArrayView data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    qsizetype pos = 0;
    while (pos < data.size()) {
        QString problem;
        const auto frame = BoxFrame::parse(data, pos, &problem);
        if (!frame) {
            FUZZ_CHECK(!problem.isEmpty());
            const qsizetype resume = BoxFrame::nextFrame(data, pos + 1);
            FUZZ_CHECK(resume > pos && resume <= data.size());
            FUZZ_CHECK(resume == data.size() || BoxFrame::parse(data, resume, nullptr));
            pos = resume;
            continue;
        }
        FUZZ_CHECK(frame->length >= BoxFrame::MinLength && frame->length <= data.size() - pos);
        FUZZ_CHECK(frame->valueStart + frame->valueSize + 4 == frame->length);
        const QByteArrayView whole = data.sliced(pos, frame->length);
        const QByteArrayView value = whole.sliced(frame->valueStart, frame->valueSize);

        // A frame whose key reads back to the same bytes encodes to itself.
        const bool keyExact = frame->key.isInt()
            || whole.sliced(6, frame->valueStart - 6) == QByteArrayView(frame->key.toText().toUtf8());
        if (keyExact) {
            const auto again = BoxFrame::encode(
                frame->key, frame->deleted() ? std::nullopt : std::optional<QByteArray>(value.toByteArray()));
            FUZZ_EQUAL(again, whole.toByteArray());
        }

        if (!frame->deleted()) {
            try {
                RecordReader reader(Fuzz::clientAdapters(), value);
                (void)reader.readValue();
            } catch (const AppError&) {
                // An unreadable value is kept aside by the box; not a fault.
            }
        }
        pos += frame->length;
    }
    return 0;
}
