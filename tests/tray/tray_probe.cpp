// tray_probe.cpp - what the tray's tests do from inside Wine, beside the
// desk program, as a user or Windows would:
//   tray_probe screenshot FILE.png [X Y W H]   the screen (or a part) as PNG
//   tray_probe key LETTER                      a key press sent to the foreground (a menu's accelerator)
//   tray_probe clipboard                       the clipboard's text, UTF-8, on standard output
//   tray_probe explorer-restart                the icon removed and TaskbarCreated sent, as after Explorer restarts
//   tray_probe menu                            "x y w h" of the open popup menu, exit 1 when none is open
//   tray_probe pixels X Y W H                  the screen's pixels there as RRGGBB, row by row
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

int screenshot(const char* file, int x, int y, int w, int h) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
    GdiFlush();
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    const unsigned char* bgra = static_cast<const unsigned char*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return stbi_write_png(file, w, h, 3, rgb.data(), w * 3) ? 0 : 1;
}

int pixels(int x, int y, int w, int h) {
    HDC screen = GetDC(nullptr);
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            const COLORREF c = GetPixel(screen, x + column, y + row);
            printf("%02x%02x%02x ", GetRValue(c), GetGValue(c), GetBValue(c));
        }
    printf("\n");
    ReleaseDC(nullptr, screen);
    return 0;
}

int key(char letter) {
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}

int clipboard() {
    for (int i = 0; i < 20 && !OpenClipboard(nullptr); ++i) Sleep(100);
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    std::string text;
    if (data) {
        const wchar_t* wide = static_cast<const wchar_t*>(GlobalLock(data));
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        text.resize(n > 0 ? n - 1 : 0);
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
        GlobalUnlock(data);
    }
    CloseClipboard();
    fwrite(text.data(), 1, text.size(), stdout);
    return data ? 0 : 1;
}

int explorerRestart() {
    HWND tray = FindWindowW(L"recogn.idcard-tray", nullptr);
    if (!tray) return 1;
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = tray;
    data.uID = 1;
    const BOOL removed = Shell_NotifyIconW(NIM_DELETE, &data);
    Sleep(500);
    // What Explorer's broadcast of TaskbarCreated delivers to the tray's
    // window, sent to that window alone (a broadcast's reach under a loaded
    // Wine desktop is not what this test is about).
    PostMessageW(tray, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    return removed ? 0 : 2;
}

int menu() {
    HWND popup = FindWindowW(L"#32768", nullptr);
    RECT rect;
    if (!popup || !IsWindowVisible(popup) || !GetWindowRect(popup, &rect)) return 1;
    printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "screenshot" && (argc == 3 || argc == 7)) {
        int x = 0, y = 0, w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        if (argc == 7) {
            x = atoi(argv[3]);
            y = atoi(argv[4]);
            w = atoi(argv[5]);
            h = atoi(argv[6]);
        }
        return screenshot(argv[2], x, y, w, h);
    }
    if (command == "pixels" && argc == 6) return pixels(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    if (command == "key" && argc == 3) return key(argv[2][0]);
    if (command == "clipboard") return clipboard();
    if (command == "explorer-restart") return explorerRestart();
    if (command == "menu") return menu();
    fprintf(stderr, "usage: tray_probe screenshot FILE [X Y W H] | key LETTER | clipboard | explorer-restart | menu | pixels X Y W H\n");
    return 2;
}
