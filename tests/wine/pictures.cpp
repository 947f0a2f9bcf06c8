// Pictures of the dialogs that the UI driver plays (uidriver.h): a message box's icon told by its
// look on the screen, and a dialog saved as a BMP file (the "pictures" line of a script, which
// scripts/screenshots.sh uses).

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

constexpr long kIconTolerance = 2;      // the largest mean difference per colour of a matching icon
constexpr DWORD kSettleMs = 100;        // a dialog counts as painted once two pictures taken this
constexpr DWORD kSettleLimitMs = 3000;  // far apart are the same, or after the limit

// The system icons that a message box may show, by the names that the log gives them.
struct SystemIcon {
  LPCSTR Id;
  const char* Name;
};
const SystemIcon kSystemIcons[] = {{IDI_ERROR, "error"},
                                   {IDI_WARNING, "warning"},
                                   {IDI_INFORMATION, "information"},
                                   {IDI_QUESTION, "question"}};

// A picture of `width` x `height` pixels in memory, 32 bits a pixel, top row first.
class Picture {
 public:
  Picture(HDC like, int width, int height) : Dc(CreateCompatibleDC(like)) {
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(like, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<const DWORD*>(bits);
    old_ = SelectObject(Dc, bitmap_);
  }
  ~Picture() {
    SelectObject(Dc, old_);
    DeleteObject(bitmap_);
    DeleteDC(Dc);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  HDC Dc;
  const DWORD* Bits = nullptr;

 private:
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The mean difference per colour between two pictures of `count` pixels.
long Difference(const Picture& a, const Picture& b, int count) {
  long sum = 0;
  for (int i = 0; i < count; ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::labs(static_cast<long>((a.Bits[i] >> shift) & 255) - static_cast<long>((b.Bits[i] >> shift) & 255));
    }
  }
  return sum / (3L * count);
}

// Writes the picture as a bottom-up 24-bit BMP file.
bool WriteBitmap(const std::string& path, const Picture& picture, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const int rowBytes = (3 * width + 3) & ~3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4d42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes * height);
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  bool good = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1;
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
  for (int y = height - 1; good && y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const DWORD pixel = picture.Bits[y * width + x];
      row[3 * x] = static_cast<unsigned char>(pixel);
      row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(pixel >> 16);
    }
    good = std::fwrite(row.data(), row.size(), 1, out) == 1;
  }
  return std::fclose(out) == 0 && good;
}

}  // namespace

// Names the icon that a message box shows: "none", one of kSystemIcons, or "other". Icon handles
// are not shared between processes (under Wine another process's icon cannot even be inspected),
// so the icon is told by its look: the control as drawn on the screen is compared with each
// system icon drawn here on the same background (the corner pixel, outside every system icon's
// shape). A box may not be painted yet when it first shows; the comparison is repeated a while.
const char* IconName(HWND control) {
  DWORD_PTR icon = 0;
  if (control == nullptr || !AskWindow(control, STM_GETICON, 0, 0, &icon) || icon == 0) {
    return "none";
  }
  RECT area;
  GetWindowRect(control, &area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return "other";
  const HDC screen = GetDC(nullptr);
  const char* name = "other";
  bool found = false;
  {
    Picture shown(screen, width, height), drawn(screen, width, height);
    const RECT all = {0, 0, width, height};
    const ULONGLONG until = GetTickCount64() + kReadyWaitMs;
    for (;;) {
      BitBlt(shown.Dc, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
      const DWORD corner = shown.Bits[0];
      const HBRUSH background = CreateSolidBrush(RGB((corner >> 16) & 255, (corner >> 8) & 255, corner & 255));
      // The closest icon counts: the information and question icons differ in their glyph only.
      long closest = kIconTolerance + 1;
      for (const SystemIcon& candidate : kSystemIcons) {
        FillRect(drawn.Dc, &all, background);
        DrawIconEx(drawn.Dc, 0, 0, LoadIconA(nullptr, candidate.Id), width, height, 0, nullptr, DI_NORMAL);
        const long difference = Difference(shown, drawn, width * height);
        if (difference < closest) {
          closest = difference;
          name = candidate.Name;
          found = true;
        }
      }
      DeleteObject(background);
      if (found || GetTickCount64() >= until) break;
      Pause(kPollMs);
    }
  }
  ReleaseDC(nullptr, screen);
  return name;
}

// Saves a picture of a dialog as it is on the screen, frame and caption included, once it has
// been painted: a dialog may still be drawing its controls when it first shows.
void SavePicture(HWND dialog, const std::string& folder, size_t number) {
  RECT area;
  GetWindowRect(dialog, &area);
  const int width = area.right - area.left, height = area.bottom - area.top;
  const std::string path = folder + "\\dialog-" + std::to_string(number) + ".bmp";
  if (width <= 0 || height <= 0) {
    Write("problem: dialog %u has no area to picture\n", static_cast<unsigned>(number));
    return;
  }
  const HDC screen = GetDC(nullptr);
  bool saved = false;
  {
    Picture last(screen, width, height), next(screen, width, height);
    BitBlt(last.Dc, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    const ULONGLONG until = GetTickCount64() + kSettleLimitMs;
    for (;;) {
      Pause(kSettleMs);
      BitBlt(next.Dc, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
      const bool same = std::equal(next.Bits, next.Bits + width * height, last.Bits);
      BitBlt(last.Dc, 0, 0, width, height, next.Dc, 0, 0, SRCCOPY);
      if (same || GetTickCount64() >= until) break;
    }
    saved = WriteBitmap(path, last, width, height);
  }
  ReleaseDC(nullptr, screen);
  if (saved) {
    Write("picture: %s\n", path.c_str());
  } else {
    Write("problem: cannot write the picture %s\n", path.c_str());
  }
}
