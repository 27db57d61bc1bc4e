// Scan data path benchmarks.
//
// Decoding: a generated A4 page at 300 dpi (2550 x 3508), quality 80, no
// subsampling, in 32-line chunks, colour and grey. With libjpeg-turbo
// present the same page is coded as a baseline JPEG by it, its quantised
// coefficients are re-coded as Tambel chunks, and both decoders run on the
// same coefficients: libjpeg-turbo with its SIMD off and the accurate
// integer IDCT. The set-up checks that both decode to the same pixels
// within +-1 and fails the benchmark otherwise.
//
// Chain: BGR-to-RGB and side flip over 2550-pixel RGB lines, beside a
// memcpy of the same bytes. Byte store: a page appended in 4 KB pieces and
// drained in 32 KB pieces, beside one memcpy of the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scanlib/cdecomp.h"
#include "scanlib/databuffer.h"
#include "scanlib/imagehandlers.h"
#include "tambelencoder.h"

#ifdef CVN_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 2550;
constexpr int kHeight = 3508;
constexpr int kQuality = 80;

// Before libjpeg-turbo initialises its SIMD dispatch.
const bool kSimdOff = [] { return setenv("JSIMD_FORCENONE", "1", 1) == 0; }();

// A page with smooth areas, edges and fine detail, inside 16..240 so that
// no sample saturates after coding.
Bytes MakePage(int channels) {
  Bytes page(static_cast<size_t>(kWidth) * kHeight * channels);
  std::vector<double> wx(kWidth), wy(kHeight);
  for (int x = 0; x < kWidth; ++x) wx[x] = std::sin(x / 17.0);
  for (int y = 0; y < kHeight; ++y) wy[y] = std::cos(y / 29.0);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245 + 12345;
      const bool text = ((x / 24 + y / 40) % 7 == 0) && (x % 24 < 3 || y % 40 < 3);
      for (int c = 0; c < channels; ++c) {
        double v = 128 + 50 * wx[(x + 300 * c) % kWidth] * wy[y] + 30 * std::sin((x + y) / 211.0 + c);
        v += static_cast<int>((noise >> (16 + 3 * c)) & 7) - 4;
        if (text) v = 40 + 20 * c;
        page[(static_cast<size_t>(y) * kWidth + x) * channels + c] = static_cast<uint8_t>(std::clamp(v, 16.0, 240.0));
      }
    }
  }
  return page;
}

struct Coded {
  Bytes chunks;
  Bytes jpeg;     // empty without libjpeg-turbo
  Bytes turbo;    // its decoded pixels
};

#ifdef CVN_HAVE_LIBJPEG
Bytes JpegEncode(const Bytes& page, int channels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = FALSE;
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(kWidth) * channels;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(page.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

// The JPEG's quantised coefficients as Tambel chunks of 32 lines.
// A decompressor over the JPEG in memory, its header read.
void OpenJpeg(jpeg_decompress_struct& cinfo, jpeg_error_mgr& jerr, const Bytes& jpeg) {
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
}

Bytes ChunksFromJpeg(const Bytes& jpeg, int channels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  OpenJpeg(cinfo, jerr, jpeg);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  const int blocksWide = (kWidth + 7) / 8;
  Bytes chunks;
  for (int y = 0; y < kHeight; y += 32) {
    const int lines = std::min(32, kHeight - y);
    tambeltest::Band band;
    band.blocksWide = blocksWide;
    band.blocksHigh = (lines + 7) / 8;
    band.planes = channels;
    band.coef.assign(static_cast<size_t>(band.blocksWide) * band.blocksHigh * channels * 64, 0);
    for (int c = 0; c < channels; ++c) {
      for (int by = 0; by < band.blocksHigh; ++by) {
        JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                           static_cast<JDIMENSION>(y / 8 + by), 1, FALSE);
        for (int bx = 0; bx < blocksWide; ++bx) {
          int32_t* block = band.Block(by * blocksWide + bx, c);
          for (int i = 0; i < 64; ++i) block[i] = row[0][bx][i];
        }
      }
    }
    const Bytes chunk = tambeltest::CodeChunk(band, kWidth, static_cast<uint32_t>(lines), kQuality);
    chunks.insert(chunks.end(), chunk.begin(), chunk.end());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return chunks;
}

void JpegDecode(const Bytes& jpeg, int channels, uint8_t* out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  OpenJpeg(cinfo, jerr, jpeg);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(kWidth) * channels;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = out + (cinfo.output_scanline + i) * stride;
    jpeg_read_scanlines(&cinfo, rows, std::min(4u, cinfo.output_height - cinfo.output_scanline));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}
#endif

// Decodes every chunk of the page into `page` (rows of kWidth pixels).
bool TambelDecode(const Bytes& chunks, int channels, CDecompTambel& dec, Bytes& band, uint8_t* page) {
  dec.StartDecomp(kWidth, kHeight, channels, channels * 8);
  const size_t pitch = static_cast<size_t>(dec.RaisedWidth(kWidth)) * channels;
  const size_t stride = static_cast<size_t>(kWidth) * channels;
  int y = 0;
  for (size_t at = 0; at < chunks.size();) {
    const int size = static_cast<int>(CDecompTambel::GetChunkSize(&chunks[at]));
    const int lines = static_cast<int>(CDecompTambel::GetChunkHeight(&chunks[at]));
    int converted = 0, generated = 0;
    if (dec.Decomp(const_cast<uint8_t*>(&chunks[at]), size, &converted, band.data(), static_cast<int>(band.size()),
                   &generated) != CDecomp::DECOMP_LINE_COMPLETED) {
      return false;
    }
    for (int i = 0; i < lines; ++i) std::memcpy(page + (y + i) * stride, band.data() + i * pitch, stride);
    y += lines;
    at += static_cast<size_t>(size);
  }
  return true;
}

const Coded& Page(int channels) {
  static std::unique_ptr<Coded> pages[4];
  if (!pages[channels]) {
    auto coded = std::make_unique<Coded>();
    const Bytes page = MakePage(channels);
#ifdef CVN_HAVE_LIBJPEG
    coded->jpeg = JpegEncode(page, channels);
    coded->chunks = ChunksFromJpeg(coded->jpeg, channels);
    coded->turbo.resize(page.size());
    JpegDecode(coded->jpeg, channels, coded->turbo.data());
#else
    coded->chunks = tambeltest::EncodeImage(page.data(), kWidth, kHeight, channels, kQuality);
#endif
    pages[channels] = std::move(coded);
  }
  return *pages[channels];
}

void BM_TambelDecode(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const Coded& coded = Page(channels);
  CDecompTambel dec(1);
  Bytes band(static_cast<size_t>(kWidth + 8) * 32 * 3);
  Bytes page(static_cast<size_t>(kWidth) * kHeight * channels);
  if (!TambelDecode(coded.chunks, channels, dec, band, page.data())) {
    state.SkipWithError("Tambel decoding failed");
    return;
  }
  if (!coded.turbo.empty()) {
    int worst = 0;
    for (size_t i = 0; i < page.size(); ++i) worst = std::max(worst, std::abs(page[i] - coded.turbo[i]));
    state.counters["max_diff_vs_libjpeg"] = worst;
    if (worst > 1) {
      state.SkipWithError("pixels differ from libjpeg-turbo by more than 1");
      return;
    }
  }
  for (auto _ : state) {
    TambelDecode(coded.chunks, channels, dec, band, page.data());
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["coded_MB"] = static_cast<double>(coded.chunks.size()) / 1e6;
}
BENCHMARK(BM_TambelDecode)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef CVN_HAVE_LIBJPEG
void BM_LibjpegTurboDecodeNoSimd(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const Coded& coded = Page(channels);
  Bytes page(static_cast<size_t>(kWidth) * kHeight * channels);
  for (auto _ : state) {
    JpegDecode(coded.jpeg, channels, page.data());
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["simd_off"] = kSimdOff ? 1 : 0;
}
BENCHMARK(BM_LibjpegTurboDecodeNoSimd)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// ---- Manipulation chain ----

constexpr int kChainLines = 128;
constexpr int kLineBytes = kWidth * 3;

// Arg 0: BGR-to-RGB and side flip (one pass), 1: the swap alone, 2: the
// flip alone.
void BM_ChainSwapAndFlip(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  RawDataHandler chain;
  if (which != 2) chain.Append(std::make_unique<IMBGRtoRGB>());
  if (which != 1) chain.Append(std::make_unique<IMSideFlip>());
  Bytes lines(static_cast<size_t>(kChainLines) * kLineBytes);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<uint8_t>(i * 7);
  ImageData image;
  for (auto _ : state) {
    state.PauseTiming();
    image.SetAttributes(kWidth, kChainLines, kLineBytes, BGR, FLIP_ON, COMPRESSION_OFF_RAW, 0);
    image.SetRawData(lines.data(), static_cast<int>(lines.size()));
    state.ResumeTiming();
    chain.Perform(&image);
    benchmark::DoNotOptimize(image.GetProcessedDataSize());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ChainSwapAndFlip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ChainMemcpyBaseline(benchmark::State& state) {
  Bytes from(static_cast<size_t>(kChainLines) * kLineBytes, 3), to(from.size());
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_ChainMemcpyBaseline)->Unit(benchmark::kMicrosecond);

// ---- Byte store ----

// Arg 1 (MB): the page size. Arg 2: 0 appends the whole page and then
// drains it (the store holds the page at once), 1 drains as soon as 32 KB
// are ready (the scanner handle's pattern). The buffer lives across pages,
// as the scanner handle's does across reads.
void BM_DataBufferAppendDrain(benchmark::State& state) {
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  const bool streaming = state.range(1) != 0;
  Bytes source(total, 5), sink(32 * 1024);
  DataBuffer buffer;
  // One page before timing: the store has then grown to its size, and the
  // virtual machine's first-touch page faults are not counted.
  buffer.SetRawData(source.data(), static_cast<int>(total));
  buffer.SetProcessedDataSize(static_cast<int>(total));
  while (buffer.GetProcessedData(sink.data(), static_cast<int>(sink.size())) > 0) {
  }
  for (auto _ : state) {
    for (size_t at = 0; at < total; at += 4096) {
      const int n = static_cast<int>(std::min<size_t>(4096, total - at));
      buffer.SetRawData(source.data() + at, n);
      buffer.SetProcessedDataSize(n);
      if (streaming && buffer.GetProcessedDataSize() >= static_cast<int>(sink.size())) {
        buffer.GetProcessedData(sink.data(), static_cast<int>(sink.size()));
      }
    }
    while (buffer.GetProcessedData(sink.data(), static_cast<int>(sink.size())) > 0) {
    }
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_DataBufferAppendDrain)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DataBufferMemcpyBaseline(benchmark::State& state) {
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  Bytes source(total, 5), to(total);
  for (auto _ : state) {
    std::memcpy(to.data(), source.data(), total);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_DataBufferMemcpyBaseline)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
