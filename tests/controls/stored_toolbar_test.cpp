// Stored toolbar state that is damaged or hostile: whatever the "Buttons" and
// "OrigResetItems" values hold, a load ends either with a toolbar whose every object has
// exactly one owner, or with an archive exception, FALSE and the toolbar as it was (its
// stored visibility not applied either). A table of hostile values (references back to
// every earlier kind of object, to the list that holds them and to themselves; menus nested
// far too deep), then a fuzz of a stored toolbar that holds every kind of button.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"
#include "classlib/frame/frame.h"
#include "classlib/frame/settings_store.h"
#include "classlib/frame/winapp_ex.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/combo_box_button.h"
#include "classlib/toolbar/edit_box_button.h"
#include "classlib/toolbar/menu_button.h"
#include "controls/toolbar/combo_box_button.h"
#include "controls/toolbar/edit_box_button.h"
#include "controls/toolbar/menu_button.h"
#include "controls/toolbar/slider_button.h"
#include "controls/toolbar/tvx_toolbar.h"
#include "support/scratch.h"
#include "support/toolbar_fixture.h"

// Every block the program allocates with new, counted, so that the fuzz can tell a leak
// that grows with its rounds from memory that stays in use.
namespace {
long long live_blocks = 0;
void* counted_new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    ++live_blocks;
    return block;
}
void counted_delete(void* block) noexcept {
    if (block == nullptr) return;
    --live_blocks;
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { counted_delete(block); }
void operator delete[](void* block) noexcept { counted_delete(block); }
void operator delete(void* block, std::size_t) noexcept { counted_delete(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_delete(block); }

namespace {

using bytes = std::vector<BYTE>;

constexpr UINT toolbar_id = 0xE800;
constexpr UINT menu_resource = 500;  // File: Open, separator, Close

void replace(LPCWSTR& slot, LPCWSTR text) {
    std::free(const_cast<wchar_t*>(slot));
    slot = text ? _wcsdup(text) : nullptr;
}

void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

using tvx_test::stored;

// LIST's stored form, as the reset items are written.
bytes stored(const CObList& list) {
    CObList copy;
    copy.AddTail(list);
    return stored(copy);
}

// Each object in LIST and, at every depth, the items of its menu buttons.
void collect(const CObList& list, std::vector<const CObject*>& out) {
    for (POSITION p = list.GetHeadPosition(); p;) {
        CObject* object = list.GetNext(p);
        if (object == nullptr) continue;
        out.push_back(object);
        if (auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, object)) collect(menu->GetCommands(), out);
    }
}

std::vector<const CObject*> entries(const CObList& list) {
    std::vector<const CObject*> out;
    for (POSITION p = list.GetHeadPosition(); p;) out.push_back(list.GetNext(p));
    return out;
}

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes word(DWORD value) { return bytes{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)}; }

// A reference to object INDEX of an archive, in the short form or the long one.
bytes ref(DWORD index) { return word(index); }
bytes long_ref(DWORD index) { return word(0x7FFF) + word(index) + word(index >> 16); }

// BLOB, whose deepest list ends it with its count 0, with that list holding ENTRY instead.
bytes last_list_holding(bytes blob, const bytes& entry) {
    EXPECT_GE(blob.size(), 2u);
    EXPECT_EQ(blob[blob.size() - 2], 0);
    EXPECT_EQ(blob.back(), 0);
    blob.resize(blob.size() - 2);
    return blob + word(1) + entry;
}

// BLOB of a list (its count first) with ENTRY added at its end.
bytes outer_list_holding(bytes blob, const bytes& entry) {
    WORD count = static_cast<WORD>(blob[0] | blob[1] << 8);
    bytes head = word(count + 1u);
    blob[0] = head[0];
    blob[1] = head[1];
    return blob + entry;
}

// A toolbar's stored form whose one button is a menu whose one item is a menu ... DEPTH menu
// buttons of class T deep (the toolbar's button the first), each written as PROTOTYPE is.
template <typename T>
bytes nested_menus(T& prototype, int depth) {
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar.WriteObject(&prototype);
        ar.Close();
    }
    bytes whole = file.Detach();                        // class tag, fields, count 0
    bytes fields = stored(prototype);                  // fields, count 0
    fields.resize(fields.size() - 2);
    bytes tag(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(fields.size()) - 2);
    bytes out = word(1) + tag + fields;
    const bytes level = word(1) + word(0x8001) + fields;  // one item, of the class already named
    for (int i = 1; i < depth; ++i) out.insert(out.end(), level.begin(), level.end());
    return out + word(0);
}

class StoredToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        below = scratch.path().substr(std::wstring(L"Software\\").size());
        key = L"SOFTWARE\\" + below + L"\\Editor\\ToolBars\\MFCToolBar-59392";
        app = std::make_unique<CWinAppEx>();
        replace(app->m_pszRegistryKey, below.c_str());
        replace(app->m_pszProfileName, L"Editor");
        ASSERT_TRUE(frame.Create(nullptr, L"frame"));
        ASSERT_TRUE(toolbar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, toolbar_id));
    }
    void TearDown() override {
        toolbar.DestroyWindow();
        frame.DestroyWindow();
        pump();
    }

    // The toolbar's buttons are the ones given (owned by it from now on).
    void use(std::initializer_list<CMFCToolBarButton*> buttons) {
        toolbar.RemoveAllButtons();
        for (auto* button : buttons) toolbar.InsertButton(button);
    }
    // The toolbar holds one button of every kind, and its reset items are copies of them.
    void use_every_kind() {
        HMENU more = ::CreatePopupMenu();
        ::AppendMenuW(more, MF_STRING, 611, L"Deep");
        tvx::unique_hmenu menu(::CreatePopupMenu());
        ::AppendMenuW(menu.get(), MF_STRING, 601, L"Open");
        ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(more), L"More");
        auto* plainMenu = new CMFCToolBarMenuButton(701, menu.get(), -1, L"Menu");
        menu.reset();
        auto* edit = new CMFCToolBarEditBoxButton(402, -1);
        edit->SetContents(L"typed");
        auto* combo = new CMFCToolBarComboBoxButton(403, -1);
        combo->AddItem(L"one");
        combo->AddItem(L"two", 7);
        combo->SelectItem(1, FALSE);
        auto* ownEdit = new CTvxToolBarEditBoxButton(404, -1);
        ownEdit->SetLabel(0, L"Find");
        ownEdit->EnableSpin(-10, 10);
        auto* ownCombo = new CTvxToolBarComboBoxButton(405, -1);
        ownCombo->SetLabel(0, L"Zoom");
        ownCombo->AddItem(L"50%");
        ownCombo->AddItem(L"100%");
        ownCombo->SetWheelMode(1);
        auto* slider = new CTvxToolBarSliderButton(406);
        slider->SetLabel(0, L"Size");
        auto* fromResource = new CTvxToolBarMenuButton(static_cast<UINT>(-1), menu_resource);
        fromResource->m_nTooltipCmdId = 601;
        auto* retained = new CTvxToolBarMenuButton(702, 0, -1, L"Kept");
        retained->m_bRetainItems = true;
        retained->AddSubItem(*plainMenu);
        use({new CMFCToolBarButton(401, 0, L"&Open"), plainMenu, edit, combo, ownEdit, ownCombo, slider, fromResource,
             retained});
        toolbar.InsertSeparator(1);
        toolbar.InsertButton(static_cast<CMFCToolBarButton*>(nullptr), 2);
        toolbar.SetOrigResetButtons(toolbar.GetAllButtons());
    }

    // The key of the toolbar state, written by a save of what the toolbar holds now.
    void save() { ASSERT_TRUE(toolbar.SaveState()); }
    void put(LPCWSTR value, const bytes& data) {
        CSettingsStore store(FALSE, FALSE);
        ASSERT_TRUE(store.Open(key.c_str()));
        ASSERT_TRUE(store.Write(value, data.data(), static_cast<UINT>(data.size())));
    }

    // What the toolbar holds: the entries of its lists and their stored forms.
    struct state {
        std::vector<const CObject*> buttons, reset;
        bytes form, resetForm;
        bool operator==(const state&) const = default;
    };
    static state now(CMFCToolBar& of) {
        // The entries first: storing rebuilds the items of menu buttons that do not keep them.
        state s{entries(of.GetAllButtons()), entries(of.GetOrigResetButtons()), {}, {}};
        s.form = stored(of);
        s.resetForm = stored(of.GetOrigResetButtons());
        return s;
    }
    state now() { return now(toolbar); }
    // Whether every object of the toolbar has one owner: no object in two places.
    static bool sole_owners(const CMFCToolBar& of) {
        std::vector<const CObject*> all;
        collect(of.GetAllButtons(), all);
        collect(of.GetOrigResetButtons(), all);
        std::sort(all.begin(), all.end());
        return std::adjacent_find(all.begin(), all.end()) == all.end();
    }
    bool sole_owners() { return sole_owners(toolbar); }
    // The archive exception that reading DATA into the toolbar throws (none: 0).
    int cause_of(const bytes& data) { return cause_of(data, toolbar); }
    static int cause_of(const bytes& data, CMFCToolBar& into) {
        try {
            CMemFile file(data.data(), static_cast<UINT>(data.size()));
            CArchive ar(&file, CArchive::load, 4096);
            into.Serialize(ar);
        } catch (const CArchiveException& e) {
            return e.m_cause;
        }
        return CArchiveException::none;
    }

    tvx_test::scratch_key scratch;
    std::wstring below, key;
    std::unique_ptr<CWinAppEx> app;
    CFrameWnd frame;
    CTvxToolBar toolbar;
};

TEST_F(StoredToolbar, HostileButtonsValueFailsAndLeavesTheToolbarAsItWas) {
    // Two menu buttons of a kind, A (object 2) and B (object 3), B's items last.
    auto two_menus = [this](bool own) {
        if (own) use({new CTvxToolBarMenuButton(801, menu_resource), new CTvxToolBarMenuButton(802, menu_resource)});
        else use({new CMFCToolBarMenuButton(801, nullptr, -1), new CMFCToolBarMenuButton(802, nullptr, -1)});
        return stored(toolbar);
    };
    // A plain button P (object 2); a menu M (4) with an item I1 (5) that has an item I11 (6);
    // the publisher's menu T (8), keeping its items, with an item J1 (9) that has an item J11
    // (10), whose own items end the archive. Classes are objects 1, 3 and 7.
    auto nest = [this] {
        auto* m = new CMFCToolBarMenuButton(901, nullptr, -1);
        CMFCToolBarMenuButton i1(902, nullptr, -1);
        i1.AddSubItem(CMFCToolBarMenuButton(903, nullptr, -1));
        m->AddSubItem(i1);
        auto* t = new CTvxToolBarMenuButton(904, 0);
        t->m_bRetainItems = true;
        CTvxToolBarMenuButton j11(906, 0);
        j11.m_bRetainItems = true;
        CMFCToolBarMenuButton j1(905, nullptr, -1);
        j1.AddSubItem(j11);
        t->AddSubItem(j1);
        use({new CMFCToolBarButton(900, 0), m, t});
        return stored(toolbar);
    };
    CTvxToolBarMenuButton ownDeep(static_cast<UINT>(-1), 0);
    ownDeep.m_bRetainItems = true;
    CMFCToolBarMenuButton plainDeep(static_cast<UINT>(-1), nullptr, -1);
    struct {
        const char* what;
        std::function<bytes()> blob;
        int cause;
    } cases[] = {
        // The publisher's menu buttons rebuild the items of a button that does not keep them:
        // an item that is A would delete A during the load.
        {"publisher's B holds A", [&] { return last_list_holding(two_menus(true), ref(2)); }, CArchiveException::badIndex},
        {"publisher's B holds itself", [&] { return last_list_holding(two_menus(true), ref(3)); },
         CArchiveException::badIndex},
        {"class library's B holds A", [&] { return last_list_holding(two_menus(false), ref(2)); },
         CArchiveException::badIndex},
        {"class library's B holds itself", [&] { return last_list_holding(two_menus(false), ref(3)); },
         CArchiveException::badIndex},
        {"an earlier plain button", [&] { return last_list_holding(nest(), ref(2)); }, CArchiveException::badIndex},
        {"an earlier menu button", [&] { return last_list_holding(nest(), ref(4)); }, CArchiveException::badIndex},
        {"an item of another menu", [&] { return last_list_holding(nest(), ref(5)); }, CArchiveException::badIndex},
        {"a sub-item of another menu", [&] { return last_list_holding(nest(), ref(6)); }, CArchiveException::badIndex},
        {"its grandparent, in the toolbar's own list", [&] { return last_list_holding(nest(), ref(8)); },
         CArchiveException::badIndex},
        {"its parent", [&] { return last_list_holding(nest(), ref(9)); }, CArchiveException::badIndex},
        {"itself", [&] { return last_list_holding(nest(), ref(10)); }, CArchiveException::badIndex},
        {"itself, by the long reference", [&] { return last_list_holding(nest(), long_ref(10)); },
         CArchiveException::badIndex},
        {"a class as an object", [&] { return last_list_holding(nest(), ref(7)); }, CArchiveException::badIndex},
        {"an object not read yet", [&] { return last_list_holding(nest(), ref(11)); }, CArchiveException::badIndex},
        {"the toolbar lists its first button twice", [&] { return outer_list_holding(nest(), ref(2)); },
         CArchiveException::badIndex},
        {"the toolbar lists a nested item", [&] { return outer_list_holding(nest(), ref(10)); },
         CArchiveException::badIndex},
        {"class library's menus 20,000 deep", [&] { return nested_menus(plainDeep, 20000); },
         CArchiveException::genericException},
        {"publisher's menus 20,000 deep", [&] { return nested_menus(ownDeep, 20000); },
         CArchiveException::genericException},
        {"one level deeper than buttons may nest",
         [&] { return nested_menus(plainDeep, static_cast<int>(classlib::max_button_nesting) + 1); },
         CArchiveException::genericException},
    };
    for (const auto& c : cases) {
        bytes blob = c.blob();
        use({new CMFCToolBarButton(401, 0), new CTvxToolBarMenuButton(402, menu_resource)});
        save();
        put(L"Buttons", blob);
        state before = now();
        EXPECT_FALSE(toolbar.LoadState()) << c.what;
        EXPECT_TRUE(now() == before) << c.what;
        EXPECT_EQ(cause_of(blob), c.cause) << c.what;
        EXPECT_TRUE(now() == before) << c.what;
    }
}

TEST_F(StoredToolbar, MenusAsDeepAsButtonsMayNestLoad) {
    CTvxToolBarMenuButton prototype(static_cast<UINT>(-1), 0);
    prototype.m_bRetainItems = true;
    save();
    put(L"Buttons", nested_menus(prototype, static_cast<int>(classlib::max_button_nesting)));
    ASSERT_TRUE(toolbar.LoadState());
    int depth = 0;
    for (CObject* menu = toolbar.GetButton(0); menu;) {
        ++depth;
        const CObList& items = static_cast<CMFCToolBarMenuButton*>(menu)->GetCommands();
        POSITION first = items.GetHeadPosition();
        menu = first ? items.GetNext(first) : nullptr;
    }
    EXPECT_EQ(depth, static_cast<int>(classlib::max_button_nesting));
    EXPECT_TRUE(sole_owners());
}

TEST_F(StoredToolbar, HostileResetItemsAreNotTaken) {
    use({new CMFCToolBarMenuButton(801, nullptr, -1), new CMFCToolBarMenuButton(802, nullptr, -1)});
    bytes menus = stored(toolbar.GetAllButtons());
    CMFCToolBarMenuButton deep(static_cast<UINT>(-1), nullptr, -1);
    const bytes cases[] = {
        last_list_holding(menus, ref(2)),
        last_list_holding(menus, ref(3)),
        outer_list_holding(menus, ref(2)),
        nested_menus(deep, 20000),
    };
    use({new CMFCToolBarButton(401, 0)});
    toolbar.SetOrigResetButtons(toolbar.GetAllButtons());
    save();
    for (const bytes& blob : cases) {
        put(L"OrigResetItems", blob);
        state before = now();
        EXPECT_TRUE(toolbar.LoadState());  // the buttons themselves are sound
        state after = now();
        EXPECT_EQ(after.reset, before.reset);
        EXPECT_EQ(after.resetForm, before.resetForm);
        EXPECT_EQ(after.form, before.form);
        EXPECT_TRUE(sole_owners());
    }
}

// ---------------------------------------------------------------------------------------
// Fuzz

// Numbers that counts and lengths lie with: around the edges of their stored forms.
constexpr DWORD lies[] = {0,      1,      2,       0x7F,       0xFE,       0xFF,       0x100,      0x7FFE,
                          0x7FFF, 0x8000, 0xFFFE,  0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE,
                          0xFFFFFFFF};

// BLOB changed in one of five ways, chosen by RNG.
bytes mutate(bytes blob, std::mt19937& rng) {
    auto pick = [&rng](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    auto lie = [&] { return lies[pick(std::size(lies))]; };
    auto put_number = [&blob](size_t at, DWORD value, size_t width) {
        for (size_t i = 0; i < width && at + i < blob.size(); ++i) blob[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    switch (rng() % 5) {
    case 0:  // bit flips
        for (size_t n = 1 + pick(3); n--;) blob[pick(blob.size())] ^= static_cast<BYTE>(1u << pick(8));
        break;
    case 1:  // truncation
        blob.resize(pick(blob.size()));
        break;
    case 2:  // a count, a tag or a field that lies, anywhere
        put_number(pick(blob.size()), lie(), rng() % 2 ? 2 : 4);
        break;
    case 3: {  // the toolbar's own count, a string's length or a class name's length that lies
        std::vector<size_t> at{0};
        for (size_t i = 0; i + 3 < blob.size(); ++i) {
            if (blob[i] == 0xFF && blob[i + 1] == 0xFE && blob[i + 2] == 0xFF) at.push_back(i + 3);
            if (blob[i] == 0xFF && blob[i + 1] == 0xFF && i + 4 < blob.size()) at.push_back(i + 4);
        }
        put_number(at[pick(at.size())], lie(), 1 + pick(4));
        break;
    }
    default: {  // a run of bytes copied over another place: tags and fields out of order
        size_t from = pick(blob.size()), to = pick(blob.size()), length = 1 + pick(24);
        for (size_t i = 0; i < length && from + i < blob.size() && to + i < blob.size(); ++i) blob[to + i] = blob[from + i];
        break;
    }
    }
    return blob;
}

TEST_F(StoredToolbar, FuzzedStatesLoadWholeOrLeaveTheToolbarAsItWas) {
    use_every_kind();
    // The pane state says hidden: a refused load must not apply it to the shown toolbar.
    toolbar.ShowWindow(SW_HIDE);
    save();
    toolbar.ShowWindow(SW_SHOWNOACTIVATE);
    const bytes buttons = stored(toolbar);
    const bytes reset = stored(toolbar.GetOrigResetButtons());
    ASSERT_GT(buttons.size(), 200u);
    // Most damaged buttons go straight into the stored form's reader of a toolbar without a
    // window; one case in eight goes through the registry and LoadState instead (the only way
    // in for the reset items, which half of those damage). One in 64 of the states taken goes
    // into the toolbar on the frame as well, whose buttons then make their controls from what
    // was read (such a load takes some sixty times longer).
    CTvxToolBar bare;
    auto load = [](CMFCToolBar& into) { return into.LoadState(nullptr, toolbar_id) != FALSE; };
    // The sound state again in both toolbars, and what the program holds with it.
    bool soundButtons = true, soundReset = true;
    auto restore = [&] {
        put(L"Buttons", buttons);
        put(L"OrigResetItems", reset);
        soundButtons = soundReset = true;
        ASSERT_TRUE(load(toolbar));
        toolbar.ShowWindow(SW_SHOWNOACTIVATE);
        ASSERT_TRUE(load(bare));
        pump();
        AfxDeleteTempMap();  // what the idle time of a message loop does
    };
    restore();

    state before = now(bare);
    std::mt19937 rng(22);
    constexpr int rounds = 8, per_round = 250;
    int loaded = 0, refused = 0, resetTaken = 0, resetKept = 0, taken = 0, windowed = 0, registry = 0;
    std::vector<long long> live;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < per_round; ++i) {
            const bool viaRegistry = rng() % 8 == 0;
            const bool ofReset = viaRegistry && rng() % 2 == 0;
            const bytes blob = mutate(ofReset ? reset : buttons, rng);
            bool ok = false, kept = false;
            if (viaRegistry) {
                // One value damaged, the other sound.
                ++registry;
                if (ofReset && !soundButtons) put(L"Buttons", buttons);
                if (!ofReset && !soundReset) put(L"OrigResetItems", reset);
                put(ofReset ? L"OrigResetItems" : L"Buttons", blob);
                soundButtons = ofReset;
                soundReset = !ofReset;
                ok = load(bare);
            } else {
                ok = cause_of(blob, bare) == CArchiveException::none;
            }
            if (ofReset) {
                // The buttons are sound; the reset items are the new ones or the old ones.
                ASSERT_TRUE(ok) << round << " " << i;
                kept = entries(bare.GetOrigResetButtons()) == before.reset;
                if (kept) {
                    EXPECT_EQ(stored(bare.GetOrigResetButtons()), before.resetForm) << round << " " << i;
                }
                ++(kept ? resetKept : resetTaken);
            } else if (ok) {
                ++loaded;
            } else {
                ++refused;
                ASSERT_TRUE(now(bare) == before) << round << " " << i;
                if (viaRegistry) {
                    // Refused whole: the toolbar on the frame keeps its buttons and stays shown.
                    const state shown = now(toolbar);
                    ASSERT_FALSE(load(toolbar)) << round << " " << i;
                    ASSERT_TRUE(toolbar.GetStyle() & WS_VISIBLE) << round << " " << i;
                    ASSERT_TRUE(now(toolbar) == shown) << round << " " << i;
                }
            }
            ASSERT_TRUE(sole_owners(bare)) << round << " " << i;
            if (ok) before = now(bare);  // what the next case starts from: new buttons at least
            if (ok && !kept && ++taken % 64 == 0) {
                ++windowed;
                ASSERT_TRUE(viaRegistry ? load(toolbar) : cause_of(blob, toolbar) == CArchiveException::none)
                    << round << " " << i;
                toolbar.ShowWindow(SW_SHOWNOACTIVATE);  // the stored pane state hid it
                toolbar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                ASSERT_TRUE(sole_owners(toolbar)) << round << " " << i;
            }
        }
        restore();
        before = now(bare);
        live.push_back(live_blocks);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(now().form, buttons);
    // The same two toolbars after every round: what the rounds leave behind does not grow
    // with them (a leak of some kinds of damage would leave tens of blocks a round; the
    // count itself moves by one from round to round).
    const auto [fewest, most] = std::minmax_element(live.begin(), live.end());
    EXPECT_LE(*most - *fewest, 2) << "blocks in use after the rounds: fewest " << *fewest << ", most " << *most;
    std::printf("fuzzed toolbar state: %d cases, %d of them through the registry; buttons loaded %d, refused %d; "
                "reset items taken %d, kept %d; %d of the states taken also into the toolbar with a window; "
                "%lld ms; blocks in use after each round:",
                rounds * per_round, registry, loaded, refused, resetTaken, resetKept, windowed,
                static_cast<long long>(ms));
    for (long long n : live) std::printf(" %lld", n);
    std::printf("\n");
}

}  // namespace
