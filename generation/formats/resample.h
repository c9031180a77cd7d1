// Scaling a whole picture to a new size, as the thumbnail run does.
#pragma once

#include <cstdint>
#include <vector>

#include "generation/formats/image.h"

namespace formats {

// The size a w × h picture takes as a thumbnail `width` pixels wide (its
// ratio kept or not), as the thumbnail run computes it. True only when both
// sides shrink or stay, so that a reader may reduce while decoding.
bool ReducedSize(int w, int h, int width, bool keepRatio, int& outW, int& outH);

// Reduces (or enlarges) a picture fed one row at a time, top to bottom, to a
// fixed size, with exactly ResampleArea's arithmetic: a reader that pushes
// every row gets the pixels ResampleArea gives the whole picture, while
// holding only a few rows.
class RowReducer {
 public:
  // False (nothing allocated) for an empty or disallowed size, or a channel
  // count other than 3 and 4.
  bool Start(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels);
  // The next source row: srcWidth × channels bytes. Rows past the last are ignored.
  void Push(const std::uint8_t* row);
  // True once every source row was pushed.
  bool Done() const { return next_ == srcH_ && srcH_ > 0; }
  // Moves the result into `out` (fullWidth/fullHeight left 0); false unless Done().
  bool Finish(Image& out);

 private:
  struct Taps {
    std::vector<int> first;           // first source index
    std::vector<int> count;           // number of source indices
    std::vector<std::size_t> offset;  // into weights
    std::vector<std::uint32_t> weights;
  };
  static Taps MakeTaps(int srcLen, int dstLen);
  template <int C>
  void Horizontal(const std::uint8_t* row);

  int srcW_ = 0, srcH_ = 0, channels_ = 3;
  int next_ = 0;     // source rows pushed
  int nextOut_ = 0;  // first destination row not yet written
  Taps tx_, ty_;
  std::size_t midStride_ = 0;
  std::vector<std::uint16_t> mid_;  // the current row, reduced horizontally
  // Running sums of the destination rows still open, row y in slot y % slots_.
  std::vector<std::uint32_t> acc_;
  int slots_ = 1;
  Image dst_;
};

// Reduces a picture whose pixels arrive in any order and any grouping
// (the passes of an interlaced PNG, the tiles of a grid) to a fixed smaller
// size: each destination cell holds the area-weighted sum of the source
// pixels under it, as ResampleArea computes it, so memory stays at the
// destination's size. Three channels. A cell no pixel reached comes out white.
class CellReducer {
 public:
  // False (nothing allocated) unless 0 < dst <= src on both sides and the
  // destination is an allowed picture.
  bool Start(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  // Adds `count` RGB pixels of source row y: the first at column x0, each
  // next one `step` columns further. Pixels outside the source are ignored.
  void Add(int y, int x0, int step, int count, const std::uint8_t* rgb);
  // The reduced picture (fullWidth/fullHeight left 0); false before Start.
  bool Finish(Image& out);

 private:
  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  // Per source column: the first cell it covers and its share of it, in
  // units where a source pixel is dstW_ wide (the rest goes to the next cell).
  std::vector<std::int32_t> cell_;
  std::vector<std::uint32_t> share_;
  std::vector<std::uint64_t> row_;      // one row of cells, weighted across
  std::vector<std::uint64_t> rowW_;     // and the weight each received
  std::vector<std::uint64_t> sums_;     // dstW_ × dstH_ × 3
  std::vector<std::uint64_t> weights_;  // dstW_ × dstH_
};

// Composites `count` straight-alpha RGBA pixels over white into RGB; `out`
// may be `rgba` itself.
void CompositeOverWhite(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out);

// Stretches the whole of `src` (three or four channels) into a new picture
// of width × height with the same channel count. When a side is reduced,
// every destination pixel is the area-weighted average of the source pixels
// under it (partly covered pixels count by their covered fraction); when a
// side is enlarged, samples are interpolated linearly. The same size is a
// plain copy. The result keeps the colour profile. `dst` is left empty
// (width 0) when src is empty or the new size is not allowed (DimensionsOk).
void ResampleArea(const Image& src, Image& dst, int width, int height);

}  // namespace formats
