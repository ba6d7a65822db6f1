// The one result type of the codec's plain functions and the exception that
// carries a failure from deep inside the codec up to the function that catches
// it. 1035 is success; every other code names a failure.
#pragma once

#include <cstdint>
#include <new>

using JpgResult = std::int32_t;

namespace JpgCode {
inline constexpr JpgResult NoMemory = 1000;          // an allocation failed
inline constexpr JpgResult PastSegmentEnd = 1001;    // an MCU ran past the entropy-coded data
inline constexpr JpgResult BadHuffmanCode = 1002;    // a code the Huffman table does not define
inline constexpr JpgResult NoSoi = 1003;             // the stream does not start with FF D8
inline constexpr JpgResult BadPrecision = 1005;      // sample precision is not 8 bits
inline constexpr JpgResult BadSofLength = 1006;      // SOF length does not fit its components
inline constexpr JpgResult Arithmetic = 1007;        // arithmetic coding (DAC segment)
inline constexpr JpgResult BadDriLength = 1008;      // DRI length is not 4
inline constexpr JpgResult NoSos = 1010;             // the frame header is not followed by SOS
inline constexpr JpgResult BadSosLength = 1011;      // SOS length does not fit its components
inline constexpr JpgResult NoQuantTable = 1012;      // a quantisation table was never defined
inline constexpr JpgResult BadDqtId = 1013;          // DQT names a table above 3
inline constexpr JpgResult BadDhtId = 1014;          // DHT names a table above 3
inline constexpr JpgResult NoDcTable = 1015;         // a DC Huffman table was never defined
inline constexpr JpgResult NoAcTable = 1016;         // an AC Huffman table was never defined
inline constexpr JpgResult BadDhtCounts = 1017;      // more than 256 codes, or an over-full code space
inline constexpr JpgResult InputExhausted = 1018;    // data asked for after the end of the input
inline constexpr JpgResult BadRestart = 1019;        // the restart marker is not the one expected
inline constexpr JpgResult BadSampling = 1020;       // a sampling factor outside 1 to 4
inline constexpr JpgResult ComponentTwice = 1021;    // a component appears twice in the scans
inline constexpr JpgResult BadComponentCount = 1022; // component count is not 1, 3 or 4
inline constexpr JpgResult UnknownComponent = 1023;  // a scan names a component the frame lacks
inline constexpr JpgResult OutOfRange = 1024;        // a value lies outside its range
inline constexpr JpgResult NoInputConverter = 1027;  // the encoder has no converter for the layout
inline constexpr JpgResult MissingBuffer = 1028;     // a work buffer a step needs is missing
inline constexpr JpgResult TooManyScans = 1029;      // more than 50 scans
inline constexpr JpgResult NoFrameComponents = 1030; // a frame has no components
inline constexpr JpgResult NoScanComponents = 1031;  // a scan has no components
inline constexpr JpgResult CacheFull = 1032;         // a table cache is full
inline constexpr JpgResult NoEncoderPart = 1033;     // the encoder could not create one of its parts
inline constexpr JpgResult BadFrameMarker = 1034;    // the first frame is not SOF0, SOF1 or SOF2
inline constexpr JpgResult Ok = 1035;                // success
inline constexpr JpgResult BadColourModel = 1036;    // the encoder's colour model is unknown
inline constexpr JpgResult ShortWrite = 1037;        // the write callback wrote fewer bytes
inline constexpr JpgResult HeaderOnly = 1038;        // rows asked of a header-only decoder
inline constexpr JpgResult WrongInputMode = 1039;    // rows written in the wrong input mode
inline constexpr JpgResult ResizeAtStart = 1040;     // decoding started while a resize is set
inline constexpr JpgResult ResizeRefused = 1041;     // resize or 4-byte output asked for
inline constexpr JpgResult NotImplemented = 1042;    // the operation is not implemented
inline constexpr JpgResult Subsampled = 1043;        // a colour picture has subsampled components
inline constexpr JpgResult BadScale = 1044;          // a scale or IDCT mode the decoder cannot do
inline constexpr JpgResult Progressive = 1045;       // the frame is progressive (SOF2)
inline constexpr JpgResult NoOutputLayout = 1046;    // no output layout for the components
inline constexpr JpgResult DiffNoKernel = 1053;      // the difference view has no row kernel
inline constexpr JpgResult DiffBadLayout = 1054;     // the difference view cannot pair the layouts
}  // namespace JpgCode

// The exception that carries a failure code inside the codec. It never leaves
// a plain entry function.
class JpgException {
public:
    explicit JpgException(JpgResult code) : code_(code) {}
    JpgResult Code() const { return code_; }

private:
    JpgResult code_;
};

[[noreturn]] inline void JpgRaise(JpgResult code) { throw JpgException(code); }

// Runs `body` and returns its outcome as a code: the code it raised, 1000 when
// an allocation threw, 1035 when it completed.
template <class Body>
JpgResult JpgCatch(Body&& body) {
    try {
        body();
        return JpgCode::Ok;
    } catch (const JpgException& e) {
        return e.Code();
    } catch (const std::bad_alloc&) {
        return JpgCode::NoMemory;
    }
}
