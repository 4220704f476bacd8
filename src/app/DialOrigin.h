#pragma once
// Who asked for a dial: the CRM through its mailbox, a person through the tray menu's dial
// test, or a telephone link handed to the program.
enum class TDialOrigin { Crm, Menu, Link };
