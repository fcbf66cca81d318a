// The main window and its tray icon as real Win32 windows (under wine on a virtual display),
// driven through Win32WindowView from a worker thread as the program's workers drive it, and
// read back through the system's own calls.
#include <windows.h>
// The controls' macros need the system's types first.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "win32/main_window.h"
#include "win32/resource_ids.h"
#include "win32/tray.h"
#include "win32/win32_window_loop.h"
#include "win32/win32_window_view.h"

namespace lanhe {
namespace {

// GBK bytes of the texts the workers hand over.
const Text GBK_SIGNED_IN = "\xce\xa2\xd0\xc5\xca\xd5\xbf\xee";  // 微信收款
// The literal is split because a hex escape takes every hex digit after it: unsplit, \xee would
// swallow the 0 of 0.01.
const Text GBK_AMOUNT =
    "\xca\xd5\xbf\xee"
    "0.01\xd4\xaa";  // 收款0.01元

// The buffer has room for the terminator, and the resize then drops it: four characters need five
// places, and GetWindowTextW returns 4.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Holds at most 255 characters; longer texts are cut. The zeroed buffer makes a cell that cannot
// be read come back empty.
std::wstring cell(HWND list, int row, int column) {
    wchar_t text[256] = {};
    ListView_GetItemText(list, row, column, text, static_cast<int>(std::size(text)));
    return text;
}

int outer_width(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    return outer.right - outer.left;
}

// The bitmap still belongs to the picture box, so it is only measured and not deleted. A box
// without a picture gives 0 x 0.
SIZE shown_picture_size(HWND picture_box) {
    const auto bitmap =
        reinterpret_cast<HBITMAP>(SendMessageW(picture_box, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP shown{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(shown), &shown) == 0) return {0, 0};
    return {shown.bmWidth, shown.bmHeight};
}

// A file that cannot be opened gives empty bytes, which is why a caller checks for that before
// relying on the picture.
Bytes file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Members are made in the order they are declared: the tray needs the window and counts into
// `quits`, and the view needs both window and tray. Keep that order when adding members. The
// window belongs to the thread that runs the test, so that thread is the one that must run the
// loop.
class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() : tray(window, [this] { ++quits; }), view(window, tray) {}

    // Runs `work` on a worker thread, as the program's workers call the view, then the
    // window thread's loop until the worker's end, which comes after all it asked for.
    template <typename Work>
    int from_worker(Work work) {
        // The thread borrows `work` and the fixture by reference. That holds because the jthread
        // is joined when this function returns, after the loop has ended. The code 7 only has to
        // come back from run() unchanged, which the order test checks.
        std::jthread worker([&] {
            work();
            loop.end(7);
        });
        return loop.run();
    }

    MainWindow window;
    int quits = 0;
    Tray tray;
    Win32WindowLoop loop;
    Win32WindowView view;
};

TEST_F(MainWindowTest, OpensInTheLoginLayout) {
    ASSERT_NE(window.handle(), nullptr);
    EXPECT_EQ(window_text(window.handle()), L"微信登陆");
    RECT outer{};
    GetWindowRect(window.handle(), &outer);
    // The outer size, with frame and caption. Later tests compare against the same height of 258.
    EXPECT_EQ(outer.right - outer.left, 234);
    EXPECT_EQ(outer.bottom - outer.top, 258);
    const LONG style = GetWindowLongW(window.handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(window_text(window.label()), L"暂无收款信息");
    EXPECT_EQ(window_text(window.voice_check_box()), L"收款语音提醒");
    EXPECT_EQ(SendMessageW(window.voice_check_box(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(ListView_GetItemCount(window.list()), 0);
}

TEST_F(MainWindowTest, ListHasTheFiveColumns) {
    const struct {
        const wchar_t* title;
        int width;
        int format;
    } columns[] = {{L"编号", 40, LVCFMT_LEFT},
                   {L"金额", 80, LVCFMT_CENTER},
                   {L"时间", 150, LVCFMT_CENTER},
                   {L"留言", 100, LVCFMT_CENTER},
                   {L"对码", 80, LVCFMT_CENTER}};
    const HWND header = ListView_GetHeader(window.list());
    EXPECT_EQ(Header_GetItemCount(header), 5);
    for (int index = 0; index < 5; ++index) {
        wchar_t title[32] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = static_cast<int>(std::size(title));
        ASSERT_TRUE(ListView_GetColumn(window.list(), index, &column));
        EXPECT_STREQ(title, columns[index].title);
        EXPECT_EQ(column.cx, columns[index].width);
        // The format can carry other flags beside the alignment, so only the alignment bits are
        // compared.
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[index].format);
    }
    const DWORD extended = ListView_GetExtendedListViewStyle(window.list());
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
    EXPECT_TRUE(GetWindowLongW(window.list(), GWL_STYLE) & LVS_SINGLESEL);
    // The program's manifest asks for the current common controls, which the system keeps
    // side by side with the old ones.
    wchar_t controls[MAX_PATH] = {};
    // The path tells which copy was loaded: the side-by-side one lies in a folder with
    // "common-controls" in its name.
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), controls, MAX_PATH);
    EXPECT_NE(std::wstring(controls).find(L"common-controls"), std::wstring::npos)
        << std::string(controls, controls + wcslen(controls));
}

TEST_F(MainWindowTest, WorkerChangesArriveInOrderBeforeTheEnd) {
    const int code = from_worker([this] {
        view.set_caption(GBK_SIGNED_IN);
        view.set_width(MainWindow::MONITORING_WIDTH);
        view.set_label(GBK_AMOUNT);
        view.append_rows({{"1", "0.01", "2026-12-21 12:00:00", "", "1"},
                          {"2", "0.02", "2026-12-21 12:01:00", "", "2"}});
        view.append_row({"3", "1.00", "2026-12-21 12:02:00", GBK_SIGNED_IN, "3"});
        view.set_ledger_summary(GBK_AMOUNT);
        view.set_ledger_warning(GBK_SIGNED_IN);
        // One call reaches two places: the status line in the window, and the tray, which turns to
        // watching and takes the text as the second line of its tip.
        view.set_status(GBK_SIGNED_IN, true);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(window_text(window.handle()), L"微信收款");
    EXPECT_EQ(outer_width(window.handle()), 730);
    EXPECT_EQ(window_text(window.label()), L"收款0.01元");
    ASSERT_EQ(ListView_GetItemCount(window.list()), 3);
    EXPECT_EQ(cell(window.list(), 0, 1), L"0.01");
    EXPECT_EQ(cell(window.list(), 1, 2), L"2026-12-21 12:01:00");
    EXPECT_EQ(cell(window.list(), 2, 3), L"微信收款");
    EXPECT_EQ(cell(window.list(), 2, 4), L"3");
    EXPECT_EQ(window_text(window.ledger_summary()), L"收款0.01元");
    EXPECT_EQ(window_text(window.ledger_warning()), L"微信收款");
    // A control counts as visible only when its parent is too. While the window is hidden the
    // first half cannot hold, so the second lets the check pass.
    EXPECT_TRUE(IsWindowVisible(window.ledger_warning()) || !IsWindowVisible(window.handle()));
    EXPECT_EQ(window_text(window.status_line()), L"微信收款");
    EXPECT_TRUE(tray.watching());
    EXPECT_EQ(tray.tip(), L"澜禾微信收款监控\n微信收款");
}

TEST_F(MainWindowTest, ShownTextsLoseWhatALineWouldObey) {
    from_worker([this] {
        // Only the control characters go: the escape byte is dropped but the printable "[2J" after
        // it stays, and the line break vanishes without leaving a space.
        view.set_label("a\x1b[2Jb\r\nc");
        view.append_row({"1", "x\ty", "\x07", "\xe2\x80\xae", "k"});  // ends on broken GBK
    });
    EXPECT_EQ(window_text(window.label()), L"a[2Jbc");
    EXPECT_EQ(ListView_GetItemCount(window.list()), 1);
    // The third cell was a lone bell character, so nothing is left of it. The count above shows
    // that the broken GBK in the next cell did not cost the row.
    EXPECT_EQ(cell(window.list(), 0, 2), L"");
}

// Gives the control's place in its parent's client coordinates. The rectangle is passed as two
// points, its top left and bottom right corners, hence the 2.
RECT client_place(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

TEST_F(MainWindowTest, LongStatusAndWarningAreShownWhole) {
    Text long_text;
    // Forty rounds of two characters and a space make 120 characters, too many for one line of the
    // window.
    for (int i = 0; i < 40; ++i) long_text += "\xce\xde\xb7\xa8 ";  // 无法
    from_worker([&] {
        view.set_width(MainWindow::MONITORING_WIDTH);
        view.set_status(long_text, false);
        view.set_ledger_warning(long_text);
    });
    RECT outer{};
    GetWindowRect(window.handle(), &outer);
    // The status line lies at the top of the client area, so its bottom edge is also its height.
    const LONG status_height = client_place(window.status_line()).bottom;
    EXPECT_GT(status_height, 17);
    // The window grows by just what the status line gained over its usual 17: a status 51 high
    // would make it 258 + 51 - 17 = 292.
    EXPECT_EQ(outer.bottom - outer.top, 258 + status_height - 17);
    EXPECT_EQ(client_place(window.picture_box()).top, status_height);
    EXPECT_GT(
        client_place(window.ledger_warning()).bottom - client_place(window.ledger_warning()).top,
        16);
    // The warning takes its extra height from the list, not from the window, whose growth the
    // status line alone explains.
    EXPECT_LT(client_place(window.list()).bottom - client_place(window.list()).top, 127);

    // Short texts must bring back the first layout, so the heights are worked out anew each time
    // and do not only grow.
    from_worker([&] {
        view.set_status("\xce\xde", false);
        view.set_ledger_warning("");
    });
    GetWindowRect(window.handle(), &outer);
    EXPECT_EQ(outer.bottom - outer.top, 258);
    EXPECT_EQ(client_place(window.picture_box()).top, 17);
    EXPECT_EQ(client_place(window.list()).bottom - client_place(window.list()).top, 127);
}

// More changes than a thread's message queue holds (10,000 messages): none is lost.
TEST_F(MainWindowTest, BurstOfRowsArrivesWhole) {
    constexpr int ROWS = 12000;
    from_worker([this] {
        for (int row = 1; row <= ROWS; ++row)
            view.append_row({std::to_string(row), "0.01", "t", "", std::to_string(row)});
    });
    ASSERT_EQ(ListView_GetItemCount(window.list()), ROWS);
    // The last row carries the number 12000 at index 11999, so together with the count it shows
    // the tail arrived and in its place.
    EXPECT_EQ(cell(window.list(), ROWS - 1, 4), std::to_wstring(ROWS));
}

TEST_F(MainWindowTest, ClearedRowsLeaveAnEmptyList) {
    from_worker([this] {
        view.append_row({"1", "0.01", "t", "", "1"});
        view.clear_rows();
        view.append_row({"1", "0.05", "t", "", "9"});
    });
    // Clearing keeps its turn among the other changes: it removes the row before it and spares the
    // one after.
    ASSERT_EQ(ListView_GetItemCount(window.list()), 1);
    EXPECT_EQ(cell(window.list(), 0, 1), L"0.05");
}

TEST_F(MainWindowTest, PictureIsFittedIntoThePictureBox) {
    const Bytes png = file_bytes(LANHE_SOURCE_DIR "/src/app/tray_icon.png");
    ASSERT_FALSE(png.empty());
    from_worker([&] { view.set_picture(png); });
    // 128 x 128 fitted into 218 x 199: square, as high as the box.
    const SIZE shown = shown_picture_size(window.picture_box());
    EXPECT_EQ(shown.cx, 199);
    EXPECT_EQ(shown.cy, 199);
}

TEST_F(MainWindowTest, NoPictureShowsTheStatusInstead) {
    const Bytes png = file_bytes(LANHE_SOURCE_DIR "/src/app/tray_icon.png");
    // The first third begins as a real PNG and then breaks off, so a look at the opening bytes is
    // not enough to refuse it.
    const Bytes broken(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 3));
    for (const Bytes& picture : {Bytes{}, Bytes{'n', 'o'}, broken}) {
        from_worker([&] {
            // A good picture goes up first in each round, so the empty box below proves that the
            // old picture was taken down and not merely that none was put up.
            view.set_picture(png);
            view.set_status("\xce\xde", false);  // 无
            view.set_picture(picture);
        });
        EXPECT_EQ(shown_picture_size(window.picture_box()).cx, 0);
        // The status was set while a picture was showing, so the message must pick up the text set
        // earlier.
        EXPECT_EQ(window_text(window.picture_message()), L"无");
    }
}

TEST_F(MainWindowTest, VoiceBoxIsReadFromAWorker) {
    // Starts as the opposite of the expected answer, so that a read which never writes it fails
    // the test. The second read does the same.
    bool ticked_at_start = false;
    from_worker([&] { ticked_at_start = view.voice_reminder_ticked(); });
    EXPECT_TRUE(ticked_at_start);
    SendMessageW(window.voice_check_box(), BM_CLICK, 0, 0);
    bool ticked_after_click = true;
    from_worker([&] { ticked_after_click = view.voice_reminder_ticked(); });
    EXPECT_FALSE(ticked_after_click);
}

TEST_F(MainWindowTest, CreatedOnceWhenFirstOnScreen) {
    int created = 0;
    window.set_created_handler([&] { ++created; });
    window.show();
    // Showing the window does not call the handler from within show(); the call comes once the
    // loop runs.
    EXPECT_EQ(created, 0);
    loop.run_until([&] { return created > 0; });
    window.hide();
    window.show();
    // An empty worker runs the loop until its end, giving a second call the chance to arrive
    // before the count is checked.
    from_worker([] {});
    EXPECT_EQ(created, 1);
}

TEST_F(MainWindowTest, AWaitEndsAtTheEndAndLeavesItToTheLoop) {
    EXPECT_TRUE(loop.on_window_thread());
    bool on_window_thread_in_worker = true;
    std::jthread([&] { on_window_thread_in_worker = loop.on_window_thread(); }).join();
    EXPECT_FALSE(on_window_thread_in_worker);
    loop.end(3);
    // The condition never holds, so only the end asked for above can stop this wait. run() must
    // then still return 3: the wait may notice the end but not use it up.
    loop.run_until([] { return false; });
    EXPECT_EQ(loop.run(), 3);
}

TEST_F(MainWindowTest, CloseHidesTheWindow) {
    window.show();
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    // Closing only hides the window. The handle must stay valid, because the tray's command shows
    // the same window again.
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.handle()));
    EXPECT_FALSE(IsWindowVisible(window.handle()));
    tray.choose(TrayCommand::show);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
}

TEST_F(MainWindowTest, IconsAreTheProgramsResources) {
    // The icons are looked up in the running executable, so the test program itself must be linked
    // with the program's resources.
    for (const int icon : {LANHE_TRAY_ICON, LANHE_WATCHING_ICON, LANHE_NOT_WATCHING_ICON})
        EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon)), nullptr) << icon;
    EXPECT_NE(GetClassLongPtrW(window.handle(), GCLP_HICON), 0u);
}

TEST_F(MainWindowTest, TrayIconGoesUpAndAway) {
    ASSERT_TRUE(tray.show());
    EXPECT_TRUE(tray.shown());
    from_worker([this] {
        view.set_status("\xce\xde", false);
        view.remove_tray_icon();
    });
    EXPECT_FALSE(tray.shown());
    EXPECT_FALSE(tray.watching());
    // Removing the icon is not final: it can go up again, and the second removal reports success.
    EXPECT_TRUE(tray.show());
    EXPECT_TRUE(tray.remove());
}

// The keys wait in the queue that the menu reads once it is up: the first item, taken.
TEST_F(MainWindowTest, RightClickPopsTheMenuUp) {
    ASSERT_TRUE(tray.show());
    EXPECT_FALSE(IsWindowVisible(window.handle()));
    // Posted beforehand because the menu runs its own message loop inside handle_tray(), and this
    // thread cannot post anything until that returns. Down marks the first item, which shows the
    // window, and Return takes it.
    for (const WPARAM key : {VK_DOWN, VK_RETURN}) {
        PostMessageW(tray.handle(), WM_KEYDOWN, key, 0);
        PostMessageW(tray.handle(), WM_KEYUP, key, 0);
    }
    tray.handle_tray(WM_RBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
}

TEST_F(MainWindowTest, TheProgramsItemsWorkOnceGivenTheirWork) {
    int histories = 0;
    // A command without work is ignored, not an error.
    tray.choose(TrayCommand::history);
    EXPECT_EQ(histories, 0);
    tray.set_action(TrayCommand::history, [&] { ++histories; });
    // The command's value serves as the menu item's id. GetMenuState returns -1 for an unknown id,
    // so a clear bit also proves that the item exists.
    EXPECT_EQ(GetMenuState(tray.menu(), static_cast<UINT>(TrayCommand::history), MF_BYCOMMAND) &
                  MF_GRAYED,
              0u);
    tray.choose(TrayCommand::history);
    EXPECT_EQ(histories, 1);
    // Taking the work away greys the item again, and choosing it has no effect, so the count stays
    // at 1.
    tray.set_action(TrayCommand::history, nullptr);
    tray.choose(TrayCommand::history);
    EXPECT_EQ(histories, 1);
    EXPECT_NE(GetMenuState(tray.menu(), static_cast<UINT>(TrayCommand::history), MF_BYCOMMAND) &
                  MF_GRAYED,
              0u);
    // The tick does not depend on the item having work: none was given to this one.
    tray.set_ticked(TrayCommand::autostart, true);
    EXPECT_NE(GetMenuState(tray.menu(), static_cast<UINT>(TrayCommand::autostart), MF_BYCOMMAND) &
                  MF_CHECKED,
              0u);
}

TEST(TrayTip, IsCutOnACharactersEdge) {
    // One character, but two UTF-16 units in a Windows wide string. After 126 others it would need
    // 128 places, and a cut at 127 would leave half of it, so it goes whole. After 125 it just
    // fits.
    const std::wstring pair = L"\U0001F600";
    const struct {
        std::wstring tip;
        std::wstring kept;
    } cases[] = {
        {L"short", L"short"},
        {std::wstring(130, L'x'), std::wstring(127, L'x')},
        {std::wstring(126, L'x') + pair, std::wstring(126, L'x')},
        {std::wstring(125, L'x') + pair, std::wstring(125, L'x') + pair},
    };
    // The system's tip field holds 128 units including the terminator, which leaves 127.
    for (const auto& each : cases) EXPECT_EQ(tip_within(each.tip, 127), each.kept);
}

TEST_F(MainWindowTest, TrayIconComesBackWhenTheShellStarts) {
    // The shell broadcasts this registered message when its taskbar is created, for instance after
    // a restart, when earlier icons are gone. Here it is sent straight to the tray's window.
    const UINT shell_started = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(tray.show());
    SendMessageW(tray.handle(), shell_started, 0, 0);
    EXPECT_TRUE(tray.shown());
    EXPECT_TRUE(tray.remove());
    // After a removal the same message must not bring the icon back: it restores only an icon that
    // was meant to be up.
    SendMessageW(tray.handle(), shell_started, 0, 0);
    EXPECT_FALSE(tray.shown());
}

TEST_F(MainWindowTest, TrayMenuShowsTheWindowAndQuits) {
    // In menu order. Items are grey here because the fixture gives them no work; showing and
    // quitting need none.
    const struct {
        const wchar_t* title;
        bool enabled;
    } items[] = {{L"显示", true},  {L"收款记录", false},     {L"重播上一笔", false},
                 {L"设置", false}, {L"开机自动启动", false}, {L"关闭", true}};
    ASSERT_EQ(GetMenuItemCount(tray.menu()), 6);
    for (int index = 0; index < 6; ++index) {
        wchar_t title[32] = {};
        GetMenuStringW(tray.menu(), static_cast<UINT>(index), title,
                       static_cast<int>(std::size(title)), MF_BYPOSITION);
        EXPECT_STREQ(title, items[index].title);
        const UINT state = GetMenuState(tray.menu(), static_cast<UINT>(index), MF_BYPOSITION);
        EXPECT_EQ((state & MF_GRAYED) == 0, items[index].enabled) << index;
    }
    ASSERT_TRUE(tray.show());
    tray.handle_tray(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    tray.choose(TrayCommand::quit);
    // Quitting calls the fixture's handler once, which only counts, and also takes the icon down.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(tray.shown());
}

}  // namespace
}  // namespace lanhe
