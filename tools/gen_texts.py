#!/usr/bin/env python3
"""Writes the GBK text constants of the program (window/window_texts.h,
bank/bank_texts.h, context/context_texts.h, ui/ui_texts.h, app/app_texts.h)
from the UTF-8 tables below. Source files are UTF-8, the program's texts are
GBK bytes, so every shown text is kept here once and emitted as escaped bytes
with its readable form beside it."""
import os
import shutil
import subprocess

BANK = [
    ('kDownloading', '正在下载题库......请耐心等待！如果有防火墙，请关闭！'),
    ('kReading', '正在读取题库文件......请耐心等待！'),
    ('kReceivedPrefix', '  已下载 '),
    ('kOpening', '正在打开题库'),
    ('kLoadedPrefix', '题库下载并载入成功！题库量：'),
    ('kElapsedLabel', '     耗时（下载题库，载入题库）'),
    ('kMilliseconds', '毫秒'),
    ('kLoadFailed', '题库下载失败：'),
    ('kKeepingBank', '，继续使用已载入的题库，题库量：'),
    ('kReasonRefused', '无法连接服务器'),
    ('kReasonHostNotFound', '找不到服务器'),
    ('kReasonTimeout', '连接超时'),
    ('kReasonHttpStatus', '服务器返回错误 '),
    ('kReasonRedirects', '重定向次数过多'),
    ('kReasonInterrupted', '连接中断'),
    ('kReasonNetwork', '网络错误'),
    ('kReasonWrite', '无法保存题库文件'),
    ('kReasonOpen', '无法打开题库文件'),
    ('kReasonNoFile', '找不到题库文件'),
    ('kReasonNoQuestions', '页面中没有题目'),
    ('kNotFound', '没有找到相关答案'),
    ('kNoBank', '题库未载入，请在“题库”菜单选择“下载题库”'),
]

# Reasons a bank page cannot be read, after "题库下载失败：" like those above.
ENCODING = [
    ('kReasonUnknownEncoding', '不支持的题库编码 '),  # followed by the page's label
    ('kReasonIncompleteText', '题库内容不完整'),
]

# The window's own: menus, dialogs.
WINDOW = [
    ('kMenuBank', '题库'),
    ('kMenuReload', '下载题库'),
    ('kMenuOpenFile', '打开题库文件…'),
    ('kMenuSubmit', '发布题目'),
    ('kMenuSettings', '配置'),
    ('kMenuOnTop', '总是在最前'),
    ('kMenuKeywordLength', '关键字长度'),
    ('kMenuPinyin', '拼音搜索'),
    ('kMenuSimilar', '相似题目'),
    ('kMenuClipboard', '搜索剪贴板'),
    ('kMenuHotkey', '热键…'),
    ('kMenuRead', '识题'),
    ('kMenuReadRegion', '识题区域…'),
    ('kMenuReadHotkey', '识题热键…'),
    ('kMenuAutoRead', '自动识题'),
    ('kMenuAnswerWindow', '答案浮窗'),
    ('kMenuAbout', '关于'),
    ('kMenuAuthor', '作者'),
    ('kMenuFaq', '疑难解答'),
    ('kDialogTitle', 'Vexmora'),
    ('kOk', '确定'),
    ('kCancel', '取消'),
    ('kOpenFileTitle', '打开题库文件'),
    ('kBankFiles', '题库文件'),
    ('kAllFiles', '所有文件'),
    ('kHotkeyTitle', '设置热键'),
    ('kReadHotkeyTitle', '设置识题热键'),
    ('kRegionPrompt', '拖动鼠标，框出游戏显示题目的地方；按Esc取消'),
    ('kWaitingForDesktop', '正在等待桌面同意共享屏幕：请在桌面弹出的对话框中选择屏幕并允许'),
    ('kDesktopRefused', '桌面没有同意共享屏幕，识题截取不到题目；下次识题时会再次询问'),
    ('kNoScreenAccess', '这个桌面不让程序截取屏幕（没有屏幕共享服务），识题不可用'),
    ('kOnTopUnavailable', '这个桌面不让程序的窗口总在最前（Wayland），请把窗口放在游戏旁边'),
    ('kHotkeyPrompt', '请按下新的热键：Ctrl、Alt、Win中至少一个，加一个字母、数字或F1～F24。\r\n按Esc取消。'),
    ('kNotWholeNumber', '请输入一个整数'),
    ('kHotkeyInUsePrefix', '当前热键：'),
    ('kHotkeyInUseNone', '当前热键：无'),
    ('kHotkeyHeldElsewhere', '这个组合键已被其他程序占用，请另按一个'),
    ('kHotkeyIsWindowKey', '这个组合键已是呼出窗口的热键，请另按一个'),
    ('kHotkeyIsReadKey', '这个组合键已是识题热键，请另按一个'),
]

# Shared by the search (bank/) and the answer display (ui/).
CONTEXT = [
    ('kAnswerPrefix', '答案：'),
    ('kSimilarAnswerPrefix', '相似题答案：'),
    # Equally good questions answer otherwise: the player checks.
    ('kUnsureAnswerPrefix', '相似题答案（另有相近题目，请核对）：'),
    # After the answer, the choice read under the question that it stands for.
    ('kChoicePrefix', '（选'),
    ('kChoiceSuffix', '）'),
]

UI = [
    ('kKeywordLengthPrompt', '请输入关键字长度\r\n一个字=2'),
    ('kFaqQ1', '问：如何使用？'),
    ('kFaqA1', '在编辑框输入题目后，在下面两个列表框，题目以及答案！'),
    ('kFaqQ2', '问：你们的题目总是更新吗？'),
    ('kFaqA2', '答：我们的题目来源是17173的题库，17173更新了我们也更新'),
    ('kFaqQ3', '问：那样方便吗？'),
    ('kFaqA3', '答：17173网页版太大了不方便，小型精美好！'),
    ('kFaqQ4', '问：真是个好东西！免费吗？'),
    ('kFaqA4', '答：本程序永久免费使用！'),
    ('kAuthorLabel1', '作者：'),
    ('kAuthorValue1', 'Dallowyn'),
    ('kAuthorLabel2', '找到作者：'),
    ('kAuthorValue2', '浙江1区 Ostrelin'),
    ('kAuthorLabel3', '作者邮箱：'),
    ('kAuthorLabel4', '需要那部分更新联系我哦！'),
    ('kAuthorValue4', '发现了某个BUG联系我哦！'),
    ('kCopiedPrefix', '已复制：'),
    ('kAnswerMark', '答：'),
    ('kHotkeySetPrefix', '热键已设为 '),
    ('kHotkeyTakenPrefix', '热键 '),
    ('kHotkeyTakenSuffix', ' 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个'),
    ('kHotkeyUnavailable', '这个桌面不支持全局热键（需要X11或Windows）'),
    ('kReadHotkeyTakenSuffix', ' 已被其他程序占用，请在“配置”菜单的“识题热键…”中另选一个'),
    ('kReadNoRegion', '请先在“配置”菜单的“识题区域…”中框出游戏显示题目的地方'),
    ('kReadUnavailable', '识题不可用：没有找到文字识别引擎'),
    ('kReadCaptureFailed', '桌面拒绝给出屏幕的画面，无法截取识题区域'),
    ('kReadOneColour', '桌面没有给出识题区域的画面：截到的只有一种颜色，没有可识别的文字'),
    ('kReadNothing', '没有识别出文字，请检查识题区域'),
    ('kReadRegionPrefix', '识题区域：'),
]

APP = [
    ('kUsage', '用法：vexmora [选项] [题库源]\n'
               '\n'
               '放在游戏窗口上面速查问答题库：输入关键字，立即列出含有它的题目和答案。\n'
               '\n'
               '选项：\n'
               '  -b, --bank <题库源>  从这里载入题库，代替门户网站的题库页：\n'
               '                       http:// 或 https:// 网址、file:// 地址，或本地文件的路径\n'
               '      --hotkey <热键>  呼出窗口的全局热键，默认 ctrl+alt+q；none 表示不用热键\n'
               '      --read-hotkey <热键>\n'
               '                       识题的全局热键，默认 ctrl+alt+r；none 表示不用\n'
               '      --region X,Y,宽,高\n'
               '                       识题区域：游戏显示题目的地方（屏幕像素）\n'
               '      --auto-read      启动时打开自动识题：识题区域出现新题目时自动识题并显示答案\n'
               '  -h, --help           显示本帮助\n'
               '  -v, --version        显示版本\n'
               '\n'
               '不带 --bank 给出的一个题库源与 --bank <题库源> 相同：把题库文件拖到程序上即可打开。\n'),
    ('kUnknownOption', '未知的选项：'),
    ('kMissingSource', '选项 --bank 后面缺少题库源'),
    ('kUnsupportedSource', '不支持的题库地址：'),
    ('kExtraArgument', '多余的参数：'),
    ('kBadHotkey', '无效的热键（例如 ctrl+alt+q，或 none）：'),
    ('kMissingHotkey', '选项后面缺少热键：'),
    ('kBadRegion', '无效的识题区域（应为 X,Y,宽,高，例如 100,200,600,40）：'),
    ('kMissingRegion', '选项 --region 后面缺少识题区域'),
    ('kNoWaylandPlugin', 'Vexmora 无法在这个 Wayland 桌面上打开窗口：缺少 Qt 的 Wayland 插件'
                         '（请安装 qt6-wayland），也没有可用的 X11 显示（XWayland）。\n'),
    ('kDisplayUnreachable', 'Vexmora 无法打开窗口：连接不上 DISPLAY 或 WAYLAND_DISPLAY 所指的显示器。\n'),
    ('kNoDisplay', 'Vexmora 需要图形界面，但是没有找到显示器（没有设置 DISPLAY）。\n'
                   '请在桌面上启动它；没有桌面时，可以在虚拟显示器里启动：\n'
                   '  xvfb-run -a '),
]


def literal(text):
    data = text.encode('gbk')
    return ''.join('\\x%02X' % b for b in data), len(data)


def write(path, guard, namespace, table):
    lines = ['// Generated by tools/gen_texts.py from its UTF-8 table; do not edit.',
             '// Each constant holds the GBK bytes of the text in its comment.',
             '#pragma once', '', '#include <string_view>', '',
             'namespace %s {' % namespace, '',
             'using namespace std::string_view_literals;', '']
    for name, text in table:
        esc, n = literal(text)
        shown = text.replace('\r\n', '\\r\\n').replace('\n', '\\n')
        lines.append('// "%s" (%d bytes)' % (shown, n))
        lines.append('inline constexpr std::string_view %s = "%s"sv;' % (name, esc))
    lines += ['', '}  // namespace %s' % namespace, '']
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    if shutil.which('clang-format'):
        subprocess.run(['clang-format', '-i', path], check=True)


root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
write(os.path.join(root, 'bank/bank_texts.h'), 'BANK_TEXTS', 'vex::bank::texts', BANK)
write(os.path.join(root, 'bank/encoding_texts.h'), 'ENCODING_TEXTS', 'vex::bank::texts', ENCODING)
write(os.path.join(root, 'window/window_texts.h'), 'WINDOW_TEXTS', 'vex::platform::texts',
      WINDOW)
write(os.path.join(root, 'context/context_texts.h'), 'CONTEXT_TEXTS', 'vex::context::texts',
      CONTEXT)
write(os.path.join(root, 'ui/ui_texts.h'), 'UI_TEXTS', 'vex::ui::texts', UI)
write(os.path.join(root, 'app/app_texts.h'), 'APP_TEXTS', 'vex::texts', APP)
