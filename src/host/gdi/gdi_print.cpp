// Printer contexts: a document of pages, each drawn onto a white 24-bit
// bitmap of the whole sheet and recorded when it ends.
#include <cstring>
#include <mutex>

#include "host/gdi/gdi.h"
#include "host/gdi/gdi_objects.h"
#include "host/gdi/printer.h"

using namespace host::gdi;

namespace {

// One list for all printer contexts, in the order the documents were started, guarded by the table
// lock.
std::vector<host::PrintJob>& Jobs() {
    static std::vector<host::PrintJob> jobs;
    return jobs;
}

// The printer state of a context; the caller holds the table lock.
PrinterState* FindPrinter(HDC handle) {
    auto dc = FindDc(handle);
    return dc && dc->kind == DcKind::Printer ? dc->printer.get() : nullptr;
}

// Contexts keep an index because a pointer into the vector would dangle once it grows. An index
// past the end gives null, which callers must test.
host::PrintJob* JobOf(const PrinterState& printer) {
    return printer.job < Jobs().size() ? &Jobs()[printer.job] : nullptr;
}

// The most sheet pixels a page may have (about 200 MB of pixels).
constexpr long long kMaxPagePixels = 70LL * 1000 * 1000;

}  // namespace

// Opens a job and returns its number, which is the index plus one: the first gets index 0 and
// returns 1. A context with a document still open is refused with 0.
int StartDocA(HDC handle, const DOCINFOA* doc) {
    std::lock_guard lock(TableMutex());
    PrinterState* printer = FindPrinter(handle);
    if (!printer || printer->inDoc) return 0;
    host::PrintJob job;
    if (doc && doc->lpszDocName) job.docName = doc->lpszDocName;
    Jobs().push_back(std::move(job));
    printer->inDoc = true;
    printer->job = Jobs().size() - 1;
    return int(Jobs().size());
}

int StartPage(HDC handle) {
    std::lock_guard lock(TableMutex());
    PrinterState* printer = FindPrinter(handle);
    if (!printer || !printer->inDoc || printer->page) return 0;
    const host::PrinterSetup& s = printer->setup;
    // The product is widened before multiplying so a huge sheet cannot overflow int. A sheet of
    // 10000 x 7000 is exactly at the limit and passes.
    if (s.pageWidth <= 0 || s.pageHeight <= 0 ||
        (long long)s.pageWidth * s.pageHeight > kMaxPagePixels)
        return 0;
    auto page = std::make_shared<Bitmap>();
    page->width = s.pageWidth;
    page->height = s.pageHeight;
    page->bitsPerPixel = 24;
    page->layout = host::PixelLayout::Bgr24;
    // Rows are rounded up to whole 16-bit words: 5 pixels are 120 bits, (120 + 15) / 16 * 2 = 16
    // bytes, one of them padding.
    page->widthBytes = (s.pageWidth * 24 + 15) / 16 * 2;
    page->bits.assign(std::size_t(page->widthBytes) * std::size_t(page->height), 0xFF);
    printer->page = std::move(page);
    return 1;
}

int EndPage(HDC handle) {
    std::lock_guard lock(TableMutex());
    PrinterState* printer = FindPrinter(handle);
    if (!printer || !printer->page) return 0;
    const Bitmap& page = *printer->page;
    host::PrintedPage printed;
    printed.width = page.width;
    printed.height = page.height;
    // The recorded rows carry no padding, so each is copied on its own; at width 5 that is 15 of
    // the 16 bytes.
    const std::size_t rowBytes = std::size_t(page.width) * 3;
    printed.pixels.resize(rowBytes * std::size_t(page.height));
    for (LONG y = 0; y < page.height; ++y)
        std::memcpy(printed.pixels.data() + std::size_t(y) * rowBytes,
                    page.bits.data() + std::size_t(y) * std::size_t(page.widthBytes), rowBytes);
    if (host::PrintJob* job = JobOf(*printer)) job->pages.push_back(std::move(printed));
    printer->page.reset();
    return 1;
}

namespace {

int FinishDoc(HDC handle, bool aborted) {
    std::lock_guard lock(TableMutex());
    PrinterState* printer = FindPrinter(handle);
    if (!printer || !printer->inDoc) return 0;
    // A page that was not ended is dropped here, not recorded, whether the document ends or is
    // aborted.
    printer->page.reset();
    printer->inDoc = false;
    if (host::PrintJob* job = JobOf(*printer)) (aborted ? job->aborted : job->ended) = true;
    return 1;
}

}  // namespace

int EndDoc(HDC handle) { return FinishDoc(handle, false); }
int AbortDoc(HDC handle) { return FinishDoc(handle, true); }

std::vector<host::PrintJob> host::GdiPrintJobs() {
    std::lock_guard lock(TableMutex());
    // Returned as a copy, so the caller can read it after the lock is released.
    return Jobs();
}

void host::GdiClearPrintJobs() {
    std::lock_guard lock(TableMutex());
    Jobs().clear();
}
