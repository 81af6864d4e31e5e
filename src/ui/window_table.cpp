/*
 * Defines the fixed layout of the program's four windows as tables of control definitions:
 * MainWindow with its ten-page tab control and a nested VIP tab control, ImageBrowserWindow,
 * LoginWindow and RivalsWindow. The small builders in the anonymous namespace return ControlDef
 * values by value, so each helper wraps another's result inline, e.g. ticked(inGroup(...)) or
 * withColumns(onPage(...), ...). Each control names its container (a tab control, group box or
 * picture box, or "" for the window itself) and a page, which is -1 unless the container is a tab
 * control. Each window's table is built once, on the first call to its accessor, and kept in a
 * function-local static. find and InitialComboEntry then read controls out of those stored tables.
 */
#include "ui/window_table.h"

namespace quillet {

namespace {

using K = ControlKind;

// Fills the placement fields in the order ControlDef declares them. The two trailing members start
// empty and are set afterwards by withColumns or withEntries. An omitted text is an empty view,
// and an omitted visible flag means the control is shown.
ControlDef control(std::string_view name, ControlKind kind, std::string_view container, int page,
                   int x, int y, int width, int height, std::string_view text = {},
                   bool visible = true) {
    return ControlDef{name, kind, container, page, x, y, width, height, text, visible, {}, {}};
}

// A control on one page of the main tab control.
ControlDef onPage(int page, std::string_view name, ControlKind kind, int x, int y, int width,
                  int height, std::string_view text = {}, bool visible = true) {
    // The container is the main tab control by its name, so page numbers here follow the order of
    // that control's entries: 0 is "手机综合查询" and 9 is "VIP功能".
    return control(name, kind, "高级选择夹1", page, x, y, width, height, text, visible);
}

// Takes the definition by value and returns the changed copy, so the call can wrap a control(...)
// or onPage(...) expression directly.
ControlDef withColumns(ControlDef def, std::vector<Column> columns) {
    def.columns = std::move(columns);
    return def;
}

// Entries are string_views over literals, so the table never owns their text. Each entry is a tab
// caption for a tab control or a choice for a combo box.
ControlDef withEntries(ControlDef def, std::vector<std::string_view> entries) {
    def.entries = std::move(entries);
    return def;
}

// Marks a check box as ticked when its window is built; every check box the tables define is
// wrapped in this, so every alert switch starts on.
ControlDef ticked(ControlDef def) {
    def.checked = true;
    return def;
}

// One of the 28 hidden rank boxes; x by day, y by week, with the two rows whose Sunday box sits
// one pixel lower.
ControlDef gridBox(int week, int day) {
    // week must be 1..4 and day 1..7; both are 1-based and index these tables and xs/ys after
    // subtracting one.
    static constexpr std::string_view names[4][7] = {
        {"bjk1_z1", "bjk1_z2", "bjk1_z3", "bjk1_z4", "bjk1_z5", "bjk1_z6", "bjk1_z7"},
        {"bjk2_z1", "bjk2_z2", "bjk2_z3", "bjk2_z4", "bjk2_z5", "bjk2_z6", "bjk2_z7"},
        {"bjk3_z1", "bjk3_z2", "bjk3_z3", "bjk3_z4", "bjk3_z5", "bjk3_z6", "bjk3_z7"},
        {"bjk4_z1", "bjk4_z2", "bjk4_z3", "bjk4_z4", "bjk4_z5", "bjk4_z6", "bjk4_z7"},
    };
    static constexpr int xs[7] = {144, 216, 288, 352, 408, 472, 536};
    static constexpr int ys[4] = {378, 416, 448, 480};
    // Example: gridBox(2, 7) takes ys[1] = 416 and then adds one for the Sunday box, giving y 417
    // at x 536; gridBox(3, 7) stays at ys[2] = 448.
    int y = ys[week - 1];
    if (day == 7 && (week == 1 || week == 2)) {
        y += 1;
    }
    // Every grid box is a hidden 48x22 edit box on page 8, so the boxes exist for handlers to read
    // and write without being shown.
    return onPage(8, names[week - 1][day - 1], K::EditBox, xs[day - 1], y, 48, 22, {}, false);
}

WindowDef buildMainWindowDef() {
    // The window's name is how controls address it; after the title come its geometry numbers, and
    // controls and menus are filled below.
    WindowDef w{"MainWindow", "Velmara淘宝Quillet综合信息查询系统V1.0", 50, 50, 856, 605, {}, {}};
    auto& c = w.controls;

    // The first control is the main tab control itself, placed directly in the window with page
    // -1; onPage refers to it by this same name, so the two must stay equal.
    c.push_back(
        withEntries(control("高级选择夹1", K::TabControl, "", -1, 8, 40, 832, 520),
                    {"手机综合查询", "直通车综合查询", "关键词联想", "信誉查询", "上下架查询",
                     "排名查询", "评价下载", "产品信息下载", "智能图析", "VIP功能"}));

    // Shared by the two keyword lists on page 2 so their columns stay identical.
    const std::vector<Column> wordColumns{{"序号", 50}, {"热门词", 200}, {"搜索量", 100}};

    // Page 0: mobile ranking list.
    c.push_back(onPage(0, "透明标签1", K::TransparentLabel, 137, 95, 112, 16, "输入查询关键词："));
    c.push_back(onPage(0, "编辑框_关键词", K::EditBox, 260, 84, 126, 40));
    c.push_back(onPage(0, "获取", K::Button, 402, 83, 103, 40, "综合排名搜索"));
    c.push_back(onPage(0, "透明标签2", K::TransparentLabel, 517, 87, 40, 32, "页数："));
    c.push_back(onPage(0, "编辑框_页数", K::EditBox, 562, 87, 53, 35));
    c.push_back(withColumns(onPage(0, "超级列表框_排名", K::ListView, 8, 159, 808, 336),
                            {{"排名", 50},
                             {"标题", 150},
                             {"销量", 50},
                             {"累计评价", 80},
                             {"店铺名称", 80},
                             {"店铺类型", 80},
                             {"一口价", 50},
                             {"折后价", 50},
                             {"商品ID", 100},
                             {"发货地点", 100}}));

    // Page 1: paid placements.
    c.push_back(onPage(1, "透明标签3", K::TransparentLabel, 185, 92, 100, 16, "输入查询关键词："));
    c.push_back(onPage(1, "编辑框_直通车关键词", K::EditBox, 299, 81, 126, 40));
    c.push_back(onPage(1, "获取1", K::Button, 441, 80, 103, 40, "直通车搜索"));
    c.push_back(onPage(1, "透明标签4", K::TransparentLabel, 560, 80, 56, 40, "查询页数："));
    c.push_back(onPage(1, "编辑框_直通车页数", K::EditBox, 632, 80, 56, 40));
    c.push_back(withColumns(onPage(1, "超级列表框_直通车", K::ListView, 32, 160, 736, 304),
                            {{"排名", 50},
                             {"产品标题", 200},
                             {"销量", 50},
                             {"店铺名称", 150},
                             {"商品ID", 100},
                             {"店铺类型", 80},
                             {"发货地", 100}}));

    // Page 2: keyword suggestions and hot tags.
    c.push_back(onPage(2, "编辑框1", K::EditBox, 256, 74, 200, 24));
    c.push_back(onPage(2, "按钮搜索", K::Button, 475, 72, 96, 26, "搜索"));
    c.push_back(onPage(2, "分组框3", K::GroupBox, 40, 164, 363, 216, "热搜词"));
    // This list lives inside 分组框3 rather than on the page, so its 3,12 offset counts from that
    // group's corner, putting it at 43,176 in page terms, close to the page-level list added just
    // after it.
    c.push_back(withColumns(
        control("超级列表框关键词1", K::ListView, "分组框3", -1, 3, 12, 356, 192), wordColumns));
    c.push_back(onPage(2, "分组框2", K::GroupBox, 419, 160, 328, 220, "热门标签"));
    c.push_back(withColumns(onPage(2, "超级列表框1", K::ListView, 431, 175, 308, 200),
                            {{"序号", 50}, {"热门", 100}, {"标签名", 150}}));
    c.push_back(
        withColumns(onPage(2, "超级列表框关键词", K::ListView, 47, 180, 356, 192), wordColumns));

    // Page 3: reputation report.
    c.push_back(
        onPage(3, "透明标签5", K::TransparentLabel, 185, 82, 104, 32, "输入要查询的账号："));
    c.push_back(onPage(3, "编辑框_信誉", K::EditBox, 313, 82, 176, 32));
    c.push_back(onPage(3, "按钮1", K::Button, 521, 82, 80, 32, "查询"));
    c.push_back(onPage(3, "分组框1", K::GroupBox, 48, 160, 728, 312, ""));
    // One row of the reputation report: a label's placement inside 分组框1 and its starting caption.
    struct Field {
        std::string_view name;
        int x, y, width, height;
        std::string_view text;
    };
    // Four columns at x of about 25, 216, 399 and 575, in rows near y 40, 100, 150 and 200; the
    // last label stands alone further down.
    static constexpr Field fields[] = {
        {"透明标签名字", 27, 40, 165, 32, "买家账号："},
        {"透明标签会员等级", 217, 36, 112, 40, "会员等级："},
        {"透明标签实名认证", 399, 36, 136, 40, "实名认证："},
        {"透明标签所在地区", 575, 40, 145, 32, "所在地区："},
        {"透明标签注册时间", 27, 100, 181, 32, "注册时间："},
        {"透明标签最后登陆", 217, 96, 175, 40, "最后登陆："},
        {"透明标签店铺信息", 399, 96, 136, 40, "店铺信息："},
        {"透明标签卖家出单数", 575, 98, 129, 32, "卖家出单数："},
        {"透明标签买家信用", 25, 156, 128, 32, "买家信用："},
        {"透明标签每周平均", 216, 151, 112, 40, "每周平均："},
        {"透明标签账号等级", 399, 147, 136, 40, "账号等级："},
        {"透明标签卖家等级", 575, 149, 112, 32, "卖家等级："},
        {"透明标签男号女号", 25, 204, 128, 32, "男号女号："},
        {"透明标签活跃度", 216, 200, 112, 40, "活跃度："},
        {"透明标签活跃等级", 399, 202, 136, 38, "活跃等级："},
        {"透明标签好评率", 575, 203, 112, 32, "好评率："},
        {"透明标签终结", 472, 261, 144, 48, "计算判断："},
    };
    // Each field becomes a transparent label whose container is the group box with page -1, so its
    // coordinates count from that group's corner.
    for (const Field& f : fields) {
        c.push_back(control(f.name, K::TransparentLabel, "分组框1", -1, f.x, f.y, f.width, f.height,
                            f.text));
    }
    // A hidden browser box on the reputation page, kept for loading pages and reading cookies
    // rather than for display.
    c.push_back(onPage(3, "超文本浏览框1", K::WebBrowser, 416, 208, 288, 168, {}, false));

    // Page 4: listing and delisting times.
    c.push_back(onPage(4, "透明标签7", K::TransparentLabel, 257, 56, 192, 24,
                       "单个商品查询（输入商品ID）："));
    c.push_back(onPage(4, "编辑框产品链接", K::EditBox, 212, 82, 280, 32));
    c.push_back(onPage(4, "按钮_ww1", K::Button, 504, 80, 72, 32, "查询"));
    c.push_back(onPage(4, "图片框图片", K::PictureBox, 80, 152, 184, 176));
    c.push_back(onPage(4, "透明标签bt", K::TransparentLabel, 312, 160, 496, 32, "商品标题"));
    c.push_back(
        onPage(4, "透明标签创建时间", K::TransparentLabel, 312, 200, 312, 32, "创建时间："));
    c.push_back(
        onPage(4, "透明标签上架时间", K::TransparentLabel, 310, 243, 312, 32, "上架时间："));
    c.push_back(
        onPage(4, "透明标签下架时间", K::TransparentLabel, 310, 288, 312, 32, "下架时间："));

    // Page 5: rank finder.
    c.push_back(onPage(5, "透明标签10", K::TransparentLabel, 80, 108, 112, 16, "输入查询关键词："));
    c.push_back(onPage(5, "编辑框_关键词pm", K::EditBox, 187, 97, 126, 40));
    c.push_back(onPage(5, "透明标签11", K::TransparentLabel, 333, 110, 88, 16, "输入查询ID："));
    c.push_back(onPage(5, "编辑框_id", K::EditBox, 415, 98, 126, 40));
    c.push_back(onPage(5, "获取2", K::Button, 569, 96, 103, 40, "综合排名搜索"));
    c.push_back(
        onPage(5, "透明标签jg", K::TransparentLabel, 224, 152, 272, 40, "手机端综合排名："));
    c.push_back(onPage(5, "透明标签12", K::TransparentLabel, 80, 219, 112, 16, "输入查询关键词："));
    c.push_back(onPage(5, "编辑框_关键词ztc", K::EditBox, 187, 208, 126, 40));
    c.push_back(onPage(5, "透明标签13", K::TransparentLabel, 333, 221, 88, 16, "输入查询ID："));
    c.push_back(onPage(5, "编辑框_idztc", K::EditBox, 415, 209, 126, 40));
    c.push_back(onPage(5, "获取3", K::Button, 576, 209, 103, 40, "直通车排名搜索"));
    c.push_back(
        onPage(5, "透明标签ztc", K::TransparentLabel, 208, 280, 272, 40, "手机端直通车综合排名："));

    // Page 6: review collection.
    c.push_back(onPage(6, "进度", K::Label, 17, 41, 56, 24));
    c.push_back(onPage(6, "编辑框_产品地址", K::EditBox, 88, 37, 464, 32));
    c.push_back(onPage(6, "按钮_开始采集", K::Button, 562, 36, 80, 32, "开始采集"));
    c.push_back(onPage(6, "透明标签9", K::TransparentLabel, 651, 41, 88, 24, "折后价（￥）："));
    c.push_back(onPage(6, "编辑框_折后价", K::EditBox, 739, 41, 56, 24));
    c.push_back(withColumns(onPage(6, "超级列表框_评价", K::ListView, 37, 81, 758, 416),
                            {{"序号", 50}, {"评价", 600}, {"评价图", 100}}));

    // Page 7: product page and pictures.
    c.push_back(onPage(7, "透明标签6", K::TransparentLabel, 83, 64, 56, 32, "宝贝网址："));
    c.push_back(onPage(7, "编辑框_网站链接", K::EditBox, 139, 68, 328, 32));
    c.push_back(onPage(7, "透明标签8", K::TransparentLabel, 80, 112, 56, 32, "宝贝标题："));
    c.push_back(onPage(7, "编辑框_标题", K::EditBox, 140, 112, 328, 32));
    c.push_back(onPage(7, "图片框1", K::PictureBox, 140, 160, 328, 296));
    // The container is the picture box 图片框1, so this label sits over the picture and its
    // coordinates count from the picture box.
    c.push_back(control("标签3", K::TransparentLabel, "图片框1", -1, 116, 120, 96, 32));
    c.push_back(onPage(7, "按钮_获取信息", K::Button, 600, 72, 80, 32, "获取信息"));
    c.push_back(onPage(7, "按钮_复制标题", K::Button, 600, 128, 80, 32, "复制标题"));
    c.push_back(onPage(7, "按钮_上一张", K::Button, 600, 176, 80, 32, "上一张"));
    c.push_back(onPage(7, "按钮_复制图片", K::Button, 600, 224, 80, 32, "复制图片"));
    c.push_back(onPage(7, "按钮_下一张", K::Button, 600, 272, 80, 32, "下一张"));
    c.push_back(onPage(7, "按钮_下载图片", K::Button, 600, 320, 80, 32, "下载图片"));
    // The starting captions read 0 of 0 until a product's pictures are loaded.
    c.push_back(onPage(7, "标签1", K::TransparentLabel, 608, 372, 80, 16, "主  图：0/0"));
    c.push_back(onPage(7, "标签2", K::TransparentLabel, 609, 401, 72, 24, "详细图：0/0"));

    // Page 8: rank grid and curve chart.
    c.push_back(onPage(8, "排名曲线图", K::CurveChart, 64, 48, 688, 288));
    // The day names are padded with spaces so each sits roughly above its column of grid boxes at
    // xs 144..536.
    c.push_back(onPage(8, "透明标签14", K::TransparentLabel, 144, 344, 472, 32,
                       " 周一         周二       周三      周四       周五       周六      周天"));
    c.push_back(onPage(8, "分组框4", K::GroupBox, 16, 344, 800, 168, "数据填写"));
    // No text is given, so InitialComboEntry returns -1 for this combo and no period is chosen at
    // first.
    c.push_back(withEntries(onPage(8, "组合框周期", K::ComboBox, 48, 376, 64, 28),
                            {"一周", "二周", "三周", "四周"}));
    // The boxes are appended week by week, so the table lists bjk1_z1 through bjk4_z7 in order
    // after the period combo.
    for (int week = 1; week <= 4; ++week) {
        for (int day = 1; day <= 7; ++day) {
            c.push_back(gridBox(week, day));
        }
    }
    c.push_back(onPage(8, "按钮2", K::Button, 680, 392, 88, 32, "直观分析"));
    c.push_back(onPage(8, "按钮3", K::Button, 680, 440, 88, 32, "云分析"));

    // Page 9 holds what goes beyond the nine pages above, in a tab control of its own.
    c.push_back(withEntries(onPage(9, "VIP选择夹", K::TabControl, 8, 32, 808, 480),
                            {"排名跟踪", "账号与网络", "排名提醒"}));
    // Like onPage, but the container is the nested VIP选择夹, so page numbers follow its three
    // entries.
    const auto onVip = [](int page, std::string_view name, ControlKind kind, int x, int y,
                          int width, int height, std::string_view text = {}) {
        return control(name, kind, "VIP选择夹", page, x, y, width, height, text);
    };
    // VIP page 0: rank tracking. Page coordinates count from the tab control's corner, its tab
    // strip included.
    c.push_back(onVip(0, "透明标签_跟踪关键词", K::TransparentLabel, 12, 46, 52, 20, "关键词："));
    c.push_back(onVip(0, "编辑框_跟踪关键词", K::EditBox, 64, 40, 150, 30));
    c.push_back(onVip(0, "透明标签_跟踪ID", K::TransparentLabel, 226, 46, 56, 20, "商品ID："));
    c.push_back(onVip(0, "编辑框_跟踪ID", K::EditBox, 282, 40, 140, 30));
    // The text "综合排名" equals entry 0, so InitialComboEntry returns 0 and this combo starts on the
    // first choice.
    c.push_back(withEntries(onVip(0, "组合框_跟踪类型", K::ComboBox, 434, 41, 110, 28, "综合排名"),
                            {"综合排名", "直通车排名"}));
    c.push_back(onVip(0, "按钮_加入跟踪", K::Button, 556, 39, 100, 32, "加入跟踪"));
    c.push_back(onVip(0, "按钮_立即检查", K::Button, 668, 39, 100, 32, "立即检查"));
    c.push_back(withColumns(onVip(0, "超级列表框_跟踪", K::ListView, 8, 82, 786, 320),
                            {{"序号", 50},
                             {"关键词", 150},
                             {"商品ID", 120},
                             {"类型", 90},
                             {"最新排名", 90},
                             {"变化", 60},
                             {"最好排名", 80},
                             {"最后检查", 130}}));
    c.push_back(onVip(0, "标签_跟踪进度", K::Label, 8, 410, 786, 24));

    // VIP page 1: the marketplace account and the network. Controls inside a group box count
    // from the group's corner.
    const auto inGroup = [](std::string_view group, std::string_view name, ControlKind kind, int x,
                            int y, int width, int height, std::string_view text = {}) {
        // Page -1 because a group box has no pages; only the group's own onVip call carries the
        // page.
        return control(name, kind, group, -1, x, y, width, height, text);
    };
    c.push_back(onVip(1, "分组框_账号", K::GroupBox, 12, 40, 782, 112, "淘宝账号"));
    c.push_back(inGroup("分组框_账号", "标签_登录状态", K::Label, 16, 28, 600, 24, "未登录"));
    c.push_back(inGroup("分组框_账号", "按钮_登录", K::Button, 16, 64, 100, 32, "登录…"));
    c.push_back(inGroup("分组框_账号", "按钮_退出登录", K::Button, 128, 64, 100, 32, "退出登录"));
    c.push_back(onVip(1, "分组框_网络", K::GroupBox, 12, 164, 782, 176, "网络"));
    c.push_back(inGroup("分组框_网络", "透明标签_代理", K::TransparentLabel, 16, 36, 200, 20,
                        "代理（http://、socks5://）："));
    c.push_back(inGroup("分组框_网络", "编辑框_代理", K::EditBox, 216, 30, 420, 30));
    c.push_back(inGroup("分组框_网络", "透明标签_请求间隔", K::TransparentLabel, 16, 78, 200, 20,
                        "请求间隔（毫秒）："));
    // Starts at "0" so the interval box holds a number before any settings are loaded.
    c.push_back(inGroup("分组框_网络", "编辑框_请求间隔", K::EditBox, 216, 72, 120, 30, "0"));
    c.push_back(inGroup("分组框_网络", "按钮_保存设置", K::Button, 16, 122, 100, 32, "保存设置"));
    c.push_back(inGroup("分组框_网络", "标签_网络状态", K::Label, 128, 126, 640, 24));

    // VIP page 2: rank alerts. Every switch is on at first. The rules take one row; the channels
    // have a label and a box per setting, in two aligned columns; the alerts' list fills the rest.
    c.push_back(onVip(2, "分组框_提醒规则", K::GroupBox, 12, 40, 782, 56, "提醒规则"));
    c.push_back(ticked(
        inGroup("分组框_提醒规则", "选择框_下降提醒", K::CheckBox, 16, 22, 84, 22, "排名下降")));
    c.push_back(inGroup("分组框_提醒规则", "透明标签_下降名次", K::TransparentLabel, 100, 23, 86,
                        20, "名次（至少）："));
    // Starts at 5, the default drop in places before the drop alert fires.
    c.push_back(inGroup("分组框_提醒规则", "编辑框_下降名次", K::EditBox, 186, 20, 44, 26, "5"));
    c.push_back(ticked(inGroup("分组框_提醒规则", "选择框_前十提醒", K::CheckBox, 262, 22, 100, 22,
                               "进出前十名")));
    c.push_back(ticked(
        inGroup("分组框_提醒规则", "选择框_消失提醒", K::CheckBox, 380, 22, 90, 22, "搜索不到")));
    c.push_back(ticked(inGroup("分组框_提醒规则", "选择框_超越提醒", K::CheckBox, 488, 22, 124, 22,
                               "被其他商品超过")));
    c.push_back(ticked(inGroup("分组框_提醒规则", "选择框_失败提醒", K::CheckBox, 630, 22, 124, 22,
                               "连续检查未完成")));

    c.push_back(onVip(2, "分组框_提醒方式", K::GroupBox, 12, 102, 782, 180, "提醒方式"));
    c.push_back(ticked(
        inGroup("分组框_提醒方式", "选择框_桌面通知", K::CheckBox, 16, 22, 100, 22, "桌面通知")));
    // One label-and-box pair of a channel setting; kind chooses between a plain edit box and a
    // SecretBox.
    struct Setting {
        std::string_view label, box;
        ControlKind kind;
        std::string_view text;
    };
    // Row by row: the left column's label and box, then the right column's.
    static constexpr Setting settings[3][2] = {
        {{"透明标签_群机器人", "编辑框_群机器人", K::EditBox, "群机器人地址："},
         {"透明标签_机器人密钥", "编辑框_机器人密钥", K::SecretBox, "机器人密钥："}},
        {{"透明标签_邮件服务器", "编辑框_邮件服务器", K::EditBox, "邮件服务器："},
         {"透明标签_收件人", "编辑框_收件人", K::EditBox, "收件人："}},
        {{"透明标签_邮箱账号", "编辑框_邮箱账号", K::EditBox, "邮箱账号："},
         {"透明标签_邮箱密码", "编辑框_邮箱密码", K::SecretBox, "邮箱密码："}},
    };
    // Rows are 32 pixels apart: y is 52, 84 and 116. Labels sit 3 pixels lower than their 26-high
    // boxes so the text lines up with the box contents.
    for (int row = 0; row < 3; ++row) {
        const int y = 52 + 32 * row;
        const Setting& left = settings[row][0];
        const Setting& right = settings[row][1];
        c.push_back(inGroup("分组框_提醒方式", left.label, K::TransparentLabel, 16, y + 3, 96, 20,
                            left.text));
        // The left boxes span x 112..432, leaving a 20-pixel gap before the right label at 452.
        // The right boxes start at 536 and are 230 wide.
        c.push_back(inGroup("分组框_提醒方式", left.box, left.kind, 112, y, 320, 26));
        c.push_back(inGroup("分组框_提醒方式", right.label, K::TransparentLabel, 452, y + 3, 84, 20,
                            right.text));
        c.push_back(inGroup("分组框_提醒方式", right.box, right.kind, 536, y, 230, 26));
    }
    // At y 146 the buttons sit below the third row's boxes, which end at 116 + 26 = 142.
    c.push_back(
        inGroup("分组框_提醒方式", "按钮_保存提醒", K::Button, 16, 146, 110, 28, "保存提醒设置"));
    c.push_back(
        inGroup("分组框_提醒方式", "按钮_测试提醒", K::Button, 136, 146, 110, 28, "发送测试提醒"));
    c.push_back(inGroup("分组框_提醒方式", "标签_提醒状态", K::Label, 262, 148, 504, 24));

    // The alerts' list starts at y 290, just below the channel group, which ends at 102 + 180 =
    // 282.
    c.push_back(
        withColumns(onVip(2, "超级列表框_提醒", K::ListView, 8, 290, 786, 180), {{"序号", 50},
                                                                                 {"时间", 120},
                                                                                 {"关键词", 110},
                                                                                 {"商品ID", 110},
                                                                                 {"提醒", 260},
                                                                                 {"送达", 120}}));

    // Each entry is a top-level menu caption with its item captions. Shared item captions such as
    // "导出表格…" or "查看排名上方" address the item in every menu that lists them.
    w.menus = {
        {"手机综合查询", {"打开商品", "导出表格…"}},
        {"直通车综合查询", {"打开直通车商品", "导出表格…"}},
        {"关键词联想", {"复制关键词", "复制标签", "导出表格…"}},
        {"复制评价", {"评价复制", "导出表格…"}},
        {"排名跟踪", {"查看排名曲线", "立即检查此项", "删除跟踪", "导出历史…", "查看排名上方"}},
        {"排名提醒", {"查看排名上方", "查看排名曲线", "导出表格…"}},
    };
    return w;
}

WindowDef buildImageBrowserWindowDef() {
    WindowDef w{"ImageBrowserWindow", "Ardeno-图片浏览", 50, 50, 378, 425, {}, {}};
    // The image browser's controls are placed directly in the window (container "", page -1).
    // Their names repeat names on MainWindow's page 7, and they are told apart by the
    // "ImageBrowserWindow/" prefix.
    w.controls.push_back(control("图片框1", K::PictureBox, "", -1, 16, 9, 344, 328));
    w.controls.push_back(control("按钮_上一张", K::Button, "", -1, 72, 360, 56, 32, "上一张"));
    w.controls.push_back(control("按钮_下一张", K::Button, "", -1, 184, 360, 56, 32, "下一张"));
    return w;
}

// The marketplace's own login page in a window of its own; it closes by itself once the user
// has logged in.
WindowDef buildLoginWindowDef() {
    WindowDef w{"LoginWindow", "登录淘宝", 80, 60, 820, 640, {}, {}};
    // The browser box is given the same 820x640 numbers as the window, so it fills the whole
    // window.
    w.controls.push_back(control("浏览框_登录", K::WebBrowser, "", -1, 0, 0, 820, 640));
    return w;
}

// The results kept above a watched item with its newest check of the day, the item's own row
// last; the handler puts the keyword and item in the title.
WindowDef buildRivalsWindowDef() {
    WindowDef w{"RivalsWindow", "排名上方", 90, 70, 860, 440, {}, {}};
    // The same seven columns are kept for every opening; only the rows and the title change.
    const std::vector<Column> columns{{"排名", 50}, {"商品ID", 120}, {"标题", 300}, {"店铺", 140},
                                      {"价格", 70}, {"销量", 80},    {"变化", 60}};
    w.controls.push_back(
        withColumns(control("超级列表框_上方", K::ListView, "", -1, 8, 8, 844, 424), columns));
    return w;
}

}  // namespace

// Linear search for the first control whose name matches exactly; nullptr when none does. The
// pointer points into controls, so for the four tables below it stays valid for the whole program.
const ControlDef* WindowDef::find(std::string_view control) const {
    for (const ControlDef& def : controls) {
        if (def.name == control) {
            return &def;
        }
    }
    return nullptr;
}

// Returns the index of the first entry equal to the control's starting text, or -1 when the text
// is empty or matches no entry. Because of the empty-text check, an empty entry never counts as
// chosen. Example: 组合框_跟踪类型 gives 0 and 组合框周期 gives -1.
int InitialComboEntry(const ControlDef& def) {
    for (std::size_t i = 0; i < def.entries.size(); ++i) {
        if (!def.text.empty() && def.entries[i] == def.text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The function-local static is built on the first call, once even when threads race, and every
// later call returns that same object.
const WindowDef& mainWindowDef() {
    static const WindowDef def = buildMainWindowDef();
    return def;
}

const WindowDef& imageBrowserWindowDef() {
    static const WindowDef def = buildImageBrowserWindowDef();
    return def;
}

const WindowDef& loginWindowDef() {
    static const WindowDef def = buildLoginWindowDef();
    return def;
}

const WindowDef& rivalsWindowDef() {
    static const WindowDef def = buildRivalsWindowDef();
    return def;
}

}  // namespace quillet
