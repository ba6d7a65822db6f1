// The element builders of the span kind: column and row runs, rectangles,
// lines, circle rings and ellipse rings. Line and ring builders share a
// DrawnMap, so a pixel goes to the first element that claims it and
// consecutive rings of one centre leave no holes. With the fill flag set a
// builder writes the pixel words as it goes; otherwise the class hands its
// elements to SpanFillPixels. Null when the frames do not match or memory
// runs out.
#pragma once

#include <cstdint>

#include "transitions/base/blend_tables.h"
#include "transitions/base/run_list.h"

// The pixels (x, firstRow) to (x, firstRow + length - 1), inside the picture.
StepRunList* SpanBuildColumn(std::int32_t x, std::int32_t firstRow, std::int32_t length, const Frame* from,
                             const Frame* to, std::int32_t rows, std::int32_t fill);
// The pixels (firstX, row) to (firstX + length - 1, row), inside the picture.
StepRunList* SpanBuildRow(std::int32_t firstX, std::int32_t row, std::int32_t length, const Frame* from,
                          const Frame* to, std::int32_t rows, std::int32_t fill);
// The rectangle's pixels inside the picture.
StepRunList* SpanBuildRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                           const Frame* from, const Frame* to, std::int32_t rows, std::int32_t fill);
StepRunList* SpanBuildLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const Frame* from,
                           const Frame* to, DrawnMap* map, std::int32_t rows, std::int32_t fill);
StepRunList* SpanBuildRing(std::int32_t cx, std::int32_t cy, std::int32_t radius, const Frame* from,
                           const Frame* to, DrawnMap* map, std::int32_t rows, std::int32_t fill);
StepRunList* SpanBuildEllipse(std::int32_t cx, std::int32_t cy, std::int32_t radiusX, std::int32_t radiusY,
                              const Frame* from, const Frame* to, DrawnMap* map, std::int32_t rows,
                              std::int32_t fill);
