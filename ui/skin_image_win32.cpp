// Pictures of the skinned layer: PNG and BITMAP resources decoded once with GDI+.
#include "platform/windows_header.h"

#include <objidl.h>
// GDI+ needs min and max, which NOMINMAX hides.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstring>
#include <mutex>

#include "ui/skin.h"

namespace ui {

namespace {

// Starts GDI+ at most once per process, even when several threads load pictures at the same time.
// Every load calls this before it creates any GDI+ object. The token is never kept, so
// GdiplusShutdown is never called.
void StartGdiplus() {
  static std::once_flag once;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // Left running until the process ends: pictures live in static dialogs to the last moment.
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
}

// A copy that owns its pixels, independent of the stream or handle it was decoded from.
Gdiplus::Bitmap* OwnedCopy(Gdiplus::Bitmap& from) {
  // A failed decode gives nullptr, so the caller's bitmap stays empty and LoadPng or LoadBitmap
  // returns false.
  if (from.GetLastStatus() != Gdiplus::Ok) return nullptr;
  auto* copy = new Gdiplus::Bitmap(static_cast<INT>(from.GetWidth()), static_cast<INT>(from.GetHeight()),
                                   PixelFormat32bppARGB);
  Gdiplus::Graphics g(copy);
  // With SourceCopy, each source pixel and its alpha are written as they are, instead of being
  // blended over the new bitmap's starting contents.
  g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  g.DrawImage(&from, 0, 0, static_cast<INT>(from.GetWidth()), static_cast<INT>(from.GetHeight()));
  return copy;
}

}  // namespace

HMODULE ResourceModule() { return GetModuleHandleW(nullptr); }

struct CImage::Impl {
  std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

CImage::CImage() : impl_(std::make_unique<Impl>()) {}
CImage::~CImage() = default;

bool CImage::LoadPng(HMODULE module, UINT id) {
  StartGdiplus();
  // Cleared first, so any failed load leaves the image Empty instead of still showing the previous
  // picture.
  impl_->bitmap.reset();
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!res) return false;
  DWORD size = SizeofResource(module, res);
  HGLOBAL loaded = LoadResource(module, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return false;
  // CreateStreamOnHGlobal needs an HGLOBAL it can own, and resource memory cannot be handed over,
  // so the bytes are copied into movable global memory.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return false;
  std::memcpy(GlobalLock(mem), data, size);
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // With TRUE, the stream frees mem on its final Release. Only when the stream cannot be created
  // must mem be freed here.
  if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
    GlobalFree(mem);
    return false;
  }
  {
    // The inner scope destroys the decoded bitmap, which reads from the stream, before the stream
    // is released below.
    Gdiplus::Bitmap decoded(stream);
    impl_->bitmap.reset(OwnedCopy(decoded));
  }
  stream->Release();
  return impl_->bitmap != nullptr;
}

bool CImage::LoadBitmap(HMODULE module, UINT id) {
  StartGdiplus();
  impl_->bitmap.reset();
  auto bmp = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bmp) return false;
  {
    // The decoded bitmap lives in this scope so that it is gone before DeleteObject frees the
    // handle it was made from.
    Gdiplus::Bitmap decoded(bmp, nullptr);
    impl_->bitmap.reset(OwnedCopy(decoded));
  }
  DeleteObject(bmp);
  return impl_->bitmap != nullptr;
}

bool CImage::Empty() const { return !impl_->bitmap; }
int CImage::Width() const { return impl_->bitmap ? static_cast<int>(impl_->bitmap->GetWidth()) : 0; }
int CImage::Height() const { return impl_->bitmap ? static_cast<int>(impl_->bitmap->GetHeight()) : 0; }

void CImage::Draw(HDC dc, const RECT& rc) const {
  if (!impl_->bitmap) return;
  // The source rectangle is the whole picture, so rc receives it stretched to fit.
  DrawPart(dc, rc, RECT{0, 0, Width(), Height()});
}

void CImage::DrawPart(HDC dc, const RECT& dst, const RECT& src) const {
  // A zero or inverted destination draws nothing. For example, dst {10,10,10,40} has width 0.
  if (!impl_->bitmap || dst.right <= dst.left || dst.bottom <= dst.top) return;
  Gdiplus::Graphics g(dc);
  // Nearest-neighbour sampling scales skin pixels without blending neighbours. The half-pixel
  // offset aligns source and destination pixel grids.
  g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  Gdiplus::Rect to(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
  g.DrawImage(impl_->bitmap.get(), to, src.left, src.top, src.right - src.left, src.bottom - src.top,
              Gdiplus::UnitPixel);
}

// The premultiplied 32-bit pixels of the picture stretched to w x h, top row first, for
// UpdateLayeredWindow.
bool PremultipliedPixels(const CImage& image, int w, int h, void* bits) {
  if (image.Empty() || w <= 0 || h <= 0) return false;
  // The PARGB format makes LockBits below give the premultiplied values that a layered window
  // expects.
  Gdiplus::Bitmap scaled(w, h, PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(&scaled);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.DrawImage(image.impl()->bitmap.get(), Gdiplus::Rect(0, 0, w, h), 0, 0, image.Width(), image.Height(),
                Gdiplus::UnitPixel);
  }
  Gdiplus::BitmapData data{};
  Gdiplus::Rect all(0, 0, w, h);
  // The caller's bits must hold w*h*4 bytes. For example, 300x200 needs 240000 bytes.
  if (scaled.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) return false;
  // Rows are copied one at a time because the bitmap's Stride need not equal w*4, while the output
  // rows are packed tightly at w*4 bytes each.
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<char*>(bits) + static_cast<size_t>(y) * w * 4,
                static_cast<const char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                static_cast<size_t>(w) * 4);
  scaled.UnlockBits(&data);
  return true;
}

}  // namespace ui
