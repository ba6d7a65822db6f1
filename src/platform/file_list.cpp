#include "platform/file_list.h"

#include <cstring>
#include <string>

#include "platform/alloc.h"
#include "platform/file_find.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "platform/util.h"

namespace {

char* CopyName(const std::string& name) {
    auto* copy = static_cast<char*>(PlatAlloc(name.size() + 1));
    if (copy) std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

// Stores a copy of the name while there is room; a name that cannot be
// copied is left out.
void Store(const std::string& name, char** names, std::int32_t* count, std::int32_t maximum) {
    if (*count >= maximum) return;
    if (char* copy = CopyName(name)) names[(*count)++] = copy;
}

void ListPacked(char** names, std::int32_t* count, std::int32_t maximum) {
    for (const PackEntry& entry : PackIndex.entries) {
        if (*count >= maximum) break;
        if ((entry.flags & PackHiddenMask) == 0) Store(entry.name, names, count, maximum);
    }
}

void ListDisk(const char* pattern, const std::string& folder, char** names, std::int32_t* count,
              std::int32_t maximum) {
    FileFind* find = FileFindFirst(pattern, 0);
    if (!find) return;
    // Stepped by the record's own next operation, so a one-drive listing
    // ends after its one entry.
    do {
        const WIN32_FIND_DATAA& data = find->findData;
        Store(folder + (data.cFileName[0] ? data.cFileName : data.cAlternateFileName), names, count, maximum);
    } while (*count < maximum && find->next(find) == 1);
    FileFindClose(find);
}

}  // namespace

int UtilLoadFile(const char* name, char** buffer, std::int32_t* size, int terminate) {
    FileStream* stream = FileOpen(name, FileReadFlags);
    if (!stream) return -1;
    std::int32_t length = StreamSeek(stream, 0, 2);
    if (length <= 0 || length > INT32_MAX - 2) {
        StreamClose(stream);
        return -1;
    }
    StreamSeek(stream, 0, 0);
    std::size_t extra = terminate ? 2 : 1;
    auto* data = static_cast<char*>(PlatAlloc(std::size_t(length) + extra));
    if (!data) {
        StreamClose(stream);
        return -1;
    }
    if (StreamRead(stream, data, length) != length) {
        PlatFree(data);
        StreamClose(stream);
        return -1;
    }
    StreamClose(stream);
    if (terminate) data[length] = 0;
    *buffer = data;
    *size = length;
    return 0;
}

void UtilSortNames(char** names, std::int32_t first, std::int32_t last) {
    // Quicksort around the middle element; the smaller side recurses and the
    // larger one loops, so the depth stays logarithmic.
    while (first < last) {
        const char* pivot = names[first + (last - first) / 2];
        std::int32_t i = first, j = last;
        while (i <= j) {
            while (i < last && UtilCompareTextNoCase(names[i], pivot, INT32_MAX) < 0) ++i;
            while (j > first && UtilCompareTextNoCase(names[j], pivot, INT32_MAX) > 0) --j;
            if (i <= j) {
                char* t = names[i];
                names[i] = names[j];
                names[j] = t;
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            UtilSortNames(names, first, j);
            first = i;
        } else {
            UtilSortNames(names, i, last);
            last = j;
        }
    }
}

void UtilListFiles(const char* pattern, char** names, std::int32_t* count, std::int32_t maximum) {
    *count = 0;
    if (!pattern || maximum < 1) return;
    std::string folder(pattern);
    while (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':') {
        folder.pop_back();
    }
    if (folder == "*/") {
        ListPacked(names, count, maximum);
    } else {
        ListDisk(pattern, folder, names, count, maximum);
    }
    if (*count > 1) UtilSortNames(names, 0, *count - 1);
}
