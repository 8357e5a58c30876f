"""The end-to-end harness: the real toy, and the desktops and the browser it runs in, for tests.

Each module is about one thing, and uses only those listed above it:

- processes: starting, waiting for and stopping processes, and running one as another user;
- paths: the repository's files and what the build made of them, found from the repository's root;
- source: what the tests read from the source and the build instead of typing it again: the title,
  the window's size, the steering steps, the palette, the version;
- pictures: the toy's colours, and blocks found in a picture of its window;
- frames: the frames each window on a desktop shows, counted through the X server;
- window: what settling, standing still and holding keys need of a window, on a desktop or a page;
- toy: the program's window on an X desktop: its keys, its screenshots, its place;
- desktops: a desktop's interface, the moves a desktop makes itself, and the X11 desktops: a bare
  X server, openbox and mutter as an X11 window manager; a test case with a desktop of its own;
- compositors: the Wayland compositors with their Xwayland: mutter, KWin and sway;
- wine: a private Wine prefix, and the desktops that run the Windows executable under Wine:
  Wine on openbox, and Wine's virtual desktop, which frames and drags windows as Windows does;
- browser: the web build served, shown in chromium, Firefox or WebKitGTK (each engine a class of
  its own, a browser that needs a display on a bare X server), and the page's window in it;
- assertions: the checks several kinds of test share;
- desktop_tests: the tests every desktop shares, mixed into a test case for each;
- platforms: the table of platforms (the desktops, Wine's, the browser engines), each declared once
  in its class, and the test cases made from the table;
- clean_debian: a clean Debian 12 or 13 in a folder, made by mmdebstrap, to run the README's
  commands in.

A desktop is a class of its own, and a test case names the one it runs on (`desktop_class`), or is
made for it from the table of platforms.
Every wait polls something observable with a time limit, and everything started is stopped again
by its process id, also when a test fails.
"""
