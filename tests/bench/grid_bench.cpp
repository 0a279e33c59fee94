// Property grid benchmark: a grid of the publisher's class filled with N properties one
// AddProperty at a time, as an owner fills it (every call lays the rows out and redraws);
// one Tab from the first property, being edited, across N - 2 disabled rows to the last;
// and a repaint of the whole grid window (the best of ten).
//
//   grid_bench [rows ...]   (default 1000 10000 100000)
//
// It prints seconds per figure; a program that prints figures, not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "classlib/classlib.h"
#include "controls/property_grid.h"

namespace {

CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

template <class F>
double seconds(F run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

struct figures {
    double fill = 0, tab = 0, repaint = 0;
    bool walked = false;
};

figures run(int rows) {
    figures out;
    CWnd host;
    if (!host.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 700), nullptr, 0)) {
        std::fprintf(stderr, "grid_bench: no host window\n");
        std::exit(1);
    }
    auto grid = std::make_unique<CTvxPropertyGridCtrl>();
    if (!grid->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 680), &host, 1000)) {
        std::fprintf(stderr, "grid_bench: no grid window\n");
        std::exit(1);
    }
    std::vector<CTvxPropertyGridProperty*> props;
    props.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        wchar_t name[32];
        wsprintfW(name, L"Property %06d", (i * 7919) % rows);
        auto* prop = new CTvxPropertyGridProperty(name, COleVariant(static_cast<long>(i)));
        if (i > 0 && i + 1 < rows) prop->Enable(FALSE);
        props.push_back(prop);
    }
    out.fill = seconds([&] {
        for (auto* prop : props) grid->AddProperty(prop);
    });
    pump();

    CTvxPropertyGridProperty* first = props.front();
    CTvxPropertyGridProperty* last = props.back();
    grid->SetFocus();
    grid->EditItem(first);
    HWND edit = first->GetInPlaceWnd() ? first->GetInPlaceWnd()->m_hWnd : grid->m_hWnd;
    MSG tab{edit, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    out.tab = seconds([&] { grid->PreTranslateMessage(&tab); });
    out.walked = grid->GetCurSel() == last;
    grid->EndEditItem(FALSE);
    pump();

    out.repaint = 1e9;
    for (int i = 0; i < 10; ++i)
        out.repaint = std::min(out.repaint, seconds([&] {
                                   grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                               }));
    grid.reset();
    host.DestroyWindow();
    pump();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 100000};
    std::printf("%8s %12s %12s %12s\n", "rows", "fill s", "Tab walk s", "repaint s");
    for (int rows : counts) {
        if (rows < 2) continue;
        figures f = run(rows);
        std::printf("%8d %12.4f %12.4f %12.6f%s\n", rows, f.fill, f.tab, f.repaint,
                    f.walked ? "" : "  (the Tab did not reach the last row)");
        std::fflush(stdout);
    }
    return 0;
}
