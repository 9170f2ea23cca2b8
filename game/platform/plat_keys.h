// Key codes: the DIK codes (DirectInput keyboard scan codes) by which the
// game indexes keys and stores its controls. A DIK code is the keyboard scan
// code with the extended-key flag as its bit 7: 0x1D left Ctrl, 0x9D right Ctrl.
// One table holds every key the layer knows: its code, its name in input
// scripts ("ESCAPE", "A", "LCONTROL"), its display name and the characters it
// types on a US keyboard.
#pragma once
#include <cstddef>
#include <cstdint>

enum DikCode {
    DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06,
    DIK_6 = 0x07, DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D, DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12,
    DIK_R = 0x13, DIK_T = 0x14, DIK_Y = 0x15, DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19,
    DIK_LBRACKET = 0x1A, DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E,
    DIK_S = 0x1F, DIK_D = 0x20, DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25,
    DIK_L = 0x26, DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30,
    DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34, DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36, DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38, DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40,
    DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46,
    DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49, DIK_SUBTRACT = 0x4A,
    DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E, DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53, DIK_OEM_102 = 0x56,
    DIK_F11 = 0x57, DIK_F12 = 0x58,
    DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D, DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8,
    DIK_PAUSE = 0xC5, DIK_HOME = 0xC7, DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD,
    DIK_END = 0xCF, DIK_DOWN = 0xD0, DIK_NEXT = 0xD1, DIK_INSERT = 0xD2, DIK_DELETE = 0xD3,
    DIK_LWIN = 0xDB, DIK_RWIN = 0xDC, DIK_APPS = 0xDD,
};

#define DIK_EXTENDED 0x80 // the extended-key flag inside a DIK code

struct KeyInfo {
    uint8_t dik;
    const char *scriptname; // "ESCAPE", "A", "NUMPADENTER" ...
    const char *name;       // what the controls help shows: "Esc", "A", "Num Enter" ...
    uint8_t plain;          // character typed without Shift (0 none); Enter 13, Backspace 8, Tab 9, Escape 27
    uint8_t shifted;        // character typed with Shift (0 none)
};

// The entry of a DIK code, null for a code no key has.
const KeyInfo *key_info(int dik);
// The DIK code of a script name (case-insensitive), or of a number written as
// decimal or 0x-hex (0..255); -1 for anything else.
int key_by_name(const char *name);
// The key that types character c on a US keyboard, and whether Shift is
// needed for it (*shift = 1); -1 when no key types it.
int key_for_char(uint8_t c, int *shift);
// The character key `dik` types with the modifier word of plat_main.h
// (KEYMOD_*): Shift picks the shifted character, Ctrl turns letters into
// control codes 1..26 as Windows does; 0 when it types none.
uint8_t key_char(int dik, uint32_t modifiers);
