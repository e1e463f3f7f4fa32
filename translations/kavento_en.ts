<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CityMap</name>
    <message>
        <source>%1&#x3000;·&#x3000;%2</source>
        <extracomment>The figures under the map&apos;s title: %1 the count of lines, %2 that of stop names.</extracomment>
        <translation>%1  ·  %2</translation>
    </message>
    <message numerus="yes">
        <source>公交线路 %n 条</source>
        <translation>
            <numerusform>%n bus line</numerusform>
            <numerusform>%n bus lines</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>站点名称 %n 个</source>
        <translation>
            <numerusform>%n stop name</numerusform>
            <numerusform>%n stop names</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>公交干道（%n条线路以上）</source>
        <translation>
            <numerusform>Trunk road (%n line or more)</numerusform>
            <numerusform>Trunk road (%n lines or more)</numerusform>
        </translation>
    </message>
    <message>
        <source>主要公交道路</source>
        <translation>Main bus road</translation>
    </message>
    <message>
        <source>其他公交道路</source>
        <translation>Other bus road</translation>
    </message>
    <message>
        <source>公交站点</source>
        <translation>Bus stop</translation>
    </message>
    <message numerus="yes">
        <source>换乘站（%n条线路以上）</source>
        <translation>
            <numerusform>Interchange (%n line or more)</numerusform>
            <numerusform>Interchange (%n lines or more)</numerusform>
        </translation>
    </message>
    <message>
        <source>线路起讫站</source>
        <translation>First or last stop of a line</translation>
    </message>
    <message>
        <source>珠江及河涌</source>
        <translation>River and creeks</translation>
    </message>
    <message>
        <source>公园绿地</source>
        <translation>Park and green space</translation>
    </message>
    <message>
        <source>图&#x3000;例</source>
        <translation>Legend</translation>
    </message>
    <message>
        <source>公里</source>
        <translation>km</translation>
    </message>
    <message>
        <source>比例尺 1:%1（屏幕 100%）</source>
        <extracomment>%1 is the denominator of the representative fraction.</extracomment>
        <translation>Scale 1:%1 (screen at 100%)</translation>
    </message>
    <message>
        <source>北</source>
        <extracomment>The north arrow&apos;s letter.</extracomment>
        <translation>N</translation>
    </message>
</context>
<context>
    <name>FeedLoading</name>
    <message>
        <source>正在载入公交网络……</source>
        <translation>Loading the bus network…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在绘制地图……</source>
        <translation>Drawing the map…</translation>
    </message>
    <message>
        <source>正在读取 %1 ……</source>
        <translation>Reading %1…</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>Fatal error while communicating to browser</source>
        <translation>The web browser did not answer, so the page could not be opened.</translation>
    </message>
    <message>
        <source>快速定位</source>
        <translation>Line lookup</translation>
    </message>
    <message>
        <source>定位班线</source>
        <translation>Line number</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>站点速查</source>
        <translation>Stop lookup</translation>
    </message>
    <message>
        <source>站点（站点速查）</source>
        <translation>Stop (stop lookup)</translation>
    </message>
    <message>
        <source>查讯（站点速查）</source>
        <translation>Search (stop lookup)</translation>
    </message>
    <message>
        <source>智能换乘</source>
        <translation>Transfer</translation>
    </message>
    <message>
        <source>查讯（智能换乘）</source>
        <translation>Search (transfer)</translation>
    </message>
    <message>
        <source>到广州指南网查找</source>
        <translation>Bus website</translation>
    </message>
    <message>
        <source>线路（公交车）</source>
        <translation>Lines (bus lines)</translation>
    </message>
    <message>
        <source>地图</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>地图横向位置</source>
        <translation>Map, across</translation>
    </message>
    <message>
        <source>地图纵向位置</source>
        <translation>Map, up and down</translation>
    </message>
    <message>
        <source>公交车图片</source>
        <translation>Picture of a bus</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>查询面板</source>
        <translation>Lookups</translation>
    </message>
    <message>
        <source>文件（F）</source>
        <translation>File</translation>
    </message>
    <message>
        <source>改变成市</source>
        <translation>Change city</translation>
    </message>
    <message>
        <source>列车时刻表</source>
        <translation>Timetable</translation>
    </message>
    <message>
        <source>数据编辑器</source>
        <translation>Data editor</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>帮助（H）</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>查讯</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>定位班线：</source>
        <translation>Line number:</translation>
    </message>
    <message>
        <source>公交车</source>
        <translation>Bus lines</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>途经站点</source>
        <translation>Stops</translation>
    </message>
</context>
<context>
    <name>Queries</name>
    <message>
        <source>起点</source>
        <extracomment>The start box&apos;s text before anything is typed (the box is emptied when searched so).</extracomment>
        <translation>From</translation>
    </message>
    <message>
        <source>终点</source>
        <extracomment>The destination box&apos;s text before anything is typed.</extracomment>
        <translation>To</translation>
    </message>
    <message>
        <source>请输入班线编号！</source>
        <translation>Please type a line number.</translation>
    </message>
    <message>
        <source>查不到该线的站点，请输入另一个试试！</source>
        <translation>There is no line of that number. Please try another one.</translation>
    </message>
    <message>
        <source>查不到换乘的站点，请输入%1附近的另一个站点试试</source>
        <extracomment>%1 is the start text the user typed.</extracomment>
        <translation>No connection with at most one change was found. Please try another stop near “%1”.</translation>
    </message>
    <message>
        <source>,</source>
        <comment>list of stops</comment>
        <extracomment>Between the names of the nearby stops in the message of a search without result.</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>查不到换乘的站点，请输入%1附近的另一个站点试试,%2</source>
        <extracomment>%1 is the start text the user typed, %2 the list of the stops next to it.</extracomment>
        <translation>No connection with at most one change was found. Please try another stop near “%1”, such as %2.</translation>
    </message>
    <message>
        <source>提示</source>
        <extracomment>The first column of the row that tells a journey with one change.</extracomment>
        <translation>Trip</translation>
    </message>
    <message numerus="yes">
        <source>搭 %1线车到“%2”站转 %3线车----共经过%n个站</source>
        <extracomment>%1 and %3 are line names, %2 the stop where one changes; %n stops are ridden in all.</extracomment>
        <translation>
            <numerusform>Take line %1 to “%2”, change to line %3: %n stop in all</numerusform>
            <numerusform>Take line %1 to “%2”, change to line %3: %n stops in all</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>搭 %1线车到“%2”站，步行约%3米到“%4”站转 %5线车----共经过%n个站</source>
        <extracomment>%1 and %5 are line names, %2 the stop where one gets off, %4 the stop one walks to, %3 the metres of the walk; %n stops are ridden in all.</extracomment>
        <translation>
            <numerusform>Take line %1 to “%2”, walk about %3 m to “%4”, change to line %5: %n stop in all</numerusform>
            <numerusform>Take line %1 to “%2”, walk about %3 m to “%4”, change to line %5: %n stops in all</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>bus</name>
    <message>
        <source>Kavento: the bus network assistant of one city, or of any city whose GTFS feed is given.</source>
        <translation>Kavento: the bus network assistant of one city, or of any city whose GTFS feed is given.</translation>
    </message>
    <message>
        <source>Load the GTFS feed at PATH (a .zip file or a folder) instead of the built-in network.</source>
        <translation>Load the GTFS feed at PATH (a .zip file or a folder) instead of the built-in network.</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unexpected argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>&apos;--network&apos; needs the path of a feed</source>
        <translation>&apos;--network&apos; needs the path of a feed</translation>
    </message>
    <message>
        <source>The tab header HeadTitle1 could not take its titles: %1</source>
        <translation>The tab header HeadTitle1 could not take its titles: %1</translation>
    </message>
    <message>
        <source>Kavento cannot start: its tab header, the control %1 of the library %2, is not registered or cannot be loaded.

%3

Register the control library with this command, then start Kavento again:

    %4

(scripts/run registers it before it starts the program.)</source>
        <translation>Kavento cannot start: its tab header, the control %1 of the library %2, is not registered or cannot be loaded.

%3

Register the control library with this command, then start Kavento again:

    %4

(scripts/run registers it before it starts the program.)</translation>
    </message>
    <message>
        <source>无法载入公交网络 %1

%2</source>
        <translation>The bus network %1 could not be loaded.

%2</translation>
    </message>
    <message>
        <source>Let the transfer search change lines between stops at most METRES apart (0 to %1; 200 with --network, else 0).</source>
        <translation>Let the transfer search change lines between stops at most METRES apart (0 to %1; 200 with --network, else 0).</translation>
    </message>
    <message>
        <source>&apos;--walk&apos; takes a distance in metres from 0 to %1, not &apos;%2&apos;</source>
        <translation>&apos;--walk&apos; takes a distance in metres from 0 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Kavento cannot start: its registry cannot be read, so the control %1 of its tab header cannot be found.

%2.

Repair the file, or move it aside (its entries go with it) and register the control library again with this command:

    %3</source>
        <translation>Kavento cannot start: its registry cannot be read, so the control %1 of its tab header cannot be found.

%2.

Repair the file, or move it aside (its entries go with it) and register the control library again with this command:

    %3</translation>
    </message>
</context>
<context>
    <name>busq</name>
    <message>
        <source>(no rows)</source>
        <translation>(no rows)</translation>
    </message>
    <message>
        <source>selected</source>
        <extracomment>The line lookup&apos;s answer: the row it selected, then the line&apos;s name.</extracomment>
        <translation>selected</translation>
    </message>
    <message>
        <source>tooltip</source>
        <extracomment>The result list&apos;s tooltip.</extracomment>
        <translation>tooltip</translation>
    </message>
    <message>
        <source>message</source>
        <extracomment>A message box of the window.</extracomment>
        <translation>message</translation>
    </message>
    <message>
        <source>(no entries)</source>
        <translation>(no entries)</translation>
    </message>
    <message>
        <source>(empty)</source>
        <extracomment>An empty entry of a stop box&apos;s list.</extracomment>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>reading %1 %2%  (Ctrl-C cancels)</source>
        <extracomment>%1 is a file of the feed, %2 how much of it is read, in per cent.</extracomment>
        <translation>reading %1 %2%  (Ctrl-C cancels)</translation>
    </message>
    <message>
        <source>reading %1 %2 MB  (Ctrl-C cancels)</source>
        <extracomment>%1 is a file of the feed, %2 how many megabytes of it are read.</extracomment>
        <translation>reading %1 %2 MB  (Ctrl-C cancels)</translation>
    </message>
    <message>
        <source>no command</source>
        <translation>no command</translation>
    </message>
    <message>
        <source>&apos;%1&apos; takes 0 arguments, not %2</source>
        <translation>&apos;%1&apos; takes 0 arguments, not %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; takes 1 argument, not %2</source>
        <translation>&apos;%1&apos; takes 1 argument, not %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; takes 2 arguments, not %2</source>
        <translation>&apos;%1&apos; takes 2 arguments, not %2</translation>
    </message>
    <message>
        <source>(no search: the start or the destination is empty or shows its initial text)</source>
        <translation>(no search: the start or the destination is empty or shows its initial text)</translation>
    </message>
    <message>
        <source>unknown box &apos;%1&apos; (start, stop, station, line)</source>
        <translation>unknown box &apos;%1&apos; (start, stop, station, line)</translation>
    </message>
    <message>
        <source>unknown button &apos;%1&apos; (line, station, pass)</source>
        <translation>unknown button &apos;%1&apos; (line, station, pass)</translation>
    </message>
    <message>
        <source>&apos;click&apos; takes a row number, counted from 1 (0 for none)</source>
        <translation>&apos;click&apos; takes a row number, counted from 1 (0 for none)</translation>
    </message>
    <message>
        <source>unknown box &apos;%1&apos; (start, stop, station)</source>
        <translation>unknown box &apos;%1&apos; (start, stop, station)</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>unknown command &apos;%1&apos;</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>&apos;--network&apos; needs the path of a feed</source>
        <translation>&apos;--network&apos; needs the path of a feed</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a session command</source>
        <translation>&apos;%1&apos; is a session command</translation>
    </message>
    <message>
        <source>the load of %1 was cancelled</source>
        <translation>the load of %1 was cancelled</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>cannot write the answer</source>
        <translation>cannot write the answer</translation>
    </message>
    <message>
        <source>&apos;--walk&apos; needs a distance in metres</source>
        <translation>&apos;--walk&apos; needs a distance in metres</translation>
    </message>
    <message>
        <source>&apos;--walk&apos; takes a distance in metres from 0 to %1, not &apos;%2&apos;</source>
        <translation>&apos;--walk&apos; takes a distance in metres from 0 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>bad escape in field %1 (only \\, \t, \n, \r and \xHH)</source>
        <translation>bad escape in field %1 (only \\, \t, \n, \r and \xHH)</translation>
    </message>
    <message>
        <source>usage: busq [--tsv] [--network PATH] [--walk METRES] [COMMAND ARGUMENT...]
       busq --help | --version

Answers questions about a bus network with the procedures of the Kavento window: the built-in
network, or with --network the network of a city&apos;s GTFS feed.

Commands:
</source>
        <translation>usage: busq [--tsv] [--network PATH] [--walk METRES] [COMMAND ARGUMENT...]
       busq --help | --version

Answers questions about a bus network with the procedures of the Kavento window: the built-in
network, or with --network the network of a city&apos;s GTFS feed.

Commands:
</translation>
    </message>
    <message>
        <source>
Without a command busq reads a session from standard input: one command per line, the command
word and its arguments separated by TAB, each escaped as in the --tsv output. State is kept
between commands as in the window (the boxes&apos; texts and lists, the result list, the working
lists of the last transfer search). Every answer ends with a line &quot;end&quot;. A session also knows:
</source>
        <translation>
Without a command busq reads a session from standard input: one command per line, the command
word and its arguments separated by TAB, each escaped as in the --tsv output. State is kept
between commands as in the window (the boxes&apos; texts and lists, the result list, the working
lists of the last transfer search). Every answer ends with a line &quot;end&quot;. A session also knows:
</translation>
    </message>
    <message>
        <source>A refused session command is reported on standard error and answered with &quot;end&quot; alone; the
session then exits with status 1 at the end of its input. A blank line gets an empty answer.

Options:
  --tsv    one record per line, fields separated by TAB, each escaped as \\, \t, \n, \r and
           \xHH for any other control character:
             row TEXT ICON SMALLICON SUBITEM   a row of the result list (icons 1 or 2)
             selected ROW NAME                 line lookup: the selected row (from 1), its name
             tooltip TEXT                      the result list&apos;s tooltip
             message TEXT                      a message box
             entry TEXT                        an entry of a stop box&apos;s list, empty ones too
             station INDEX NAME                the stop list
           Without --tsv the answer is laid out for reading, escaped the same way; so are the
           texts quoted in messages. The answers for reading speak the language of the
           locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); the tsv answers are the same in
           every locale.
  --network PATH
           the GTFS feed at PATH (a .zip file or a folder) instead of the built-in network.
           The first load of a feed shows its progress on a terminal and can be cancelled with
           Ctrl-C; the network is then kept in $XDG_CACHE_HOME/kavento (~/.cache/kavento), so
           later starts with the same feed are quick. A feed that cannot be read is reported
           with the file, the line and what is wrong.
  --walk METRES
           the transfer search also changes lines between stops at most METRES apart (0 to
           1000; a transfer of the feed&apos;s transfers.txt counts too), and says where to walk.
           The default is 200 with --network and 0 without; 0 changes only where a stop of
           the second line has the stop&apos;s name.
  --help   this text

Arguments and input are UTF-8; bytes that are not valid UTF-8 are read as U+FFFD.
Exit status: 0 answered, 1 a session command was refused or output failed, 2 wrong usage or a
feed that cannot be read, 130 the load of a feed was cancelled.
</source>
        <translation>A refused session command is reported on standard error and answered with &quot;end&quot; alone; the
session then exits with status 1 at the end of its input. A blank line gets an empty answer.

Options:
  --tsv    one record per line, fields separated by TAB, each escaped as \\, \t, \n, \r and
           \xHH for any other control character:
             row TEXT ICON SMALLICON SUBITEM   a row of the result list (icons 1 or 2)
             selected ROW NAME                 line lookup: the selected row (from 1), its name
             tooltip TEXT                      the result list&apos;s tooltip
             message TEXT                      a message box
             entry TEXT                        an entry of a stop box&apos;s list, empty ones too
             station INDEX NAME                the stop list
           Without --tsv the answer is laid out for reading, escaped the same way; so are the
           texts quoted in messages. The answers for reading speak the language of the
           locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); the tsv answers are the same in
           every locale.
  --network PATH
           the GTFS feed at PATH (a .zip file or a folder) instead of the built-in network.
           The first load of a feed shows its progress on a terminal and can be cancelled with
           Ctrl-C; the network is then kept in $XDG_CACHE_HOME/kavento (~/.cache/kavento), so
           later starts with the same feed are quick. A feed that cannot be read is reported
           with the file, the line and what is wrong.
  --walk METRES
           the transfer search also changes lines between stops at most METRES apart (0 to
           1000; a transfer of the feed&apos;s transfers.txt counts too), and says where to walk.
           The default is 200 with --network and 0 without; 0 changes only where a stop of
           the second line has the stop&apos;s name.
  --help   this text

Arguments and input are UTF-8; bytes that are not valid UTF-8 are read as U+FFFD.
Exit status: 0 answered, 1 a session command was refused or output failed, 2 wrong usage or a
feed that cannot be read, 130 the load of a feed was cancelled.
</translation>
    </message>
    <message>
        <source>the full line list</source>
        <translation>the full line list</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <source>line lookup: the first line whose name begins with TEXT</source>
        <translation>line lookup: the first line whose name begins with TEXT</translation>
    </message>
    <message>
        <source>stop lookup: every line whose stop sequence contains TEXT</source>
        <translation>stop lookup: every line whose stop sequence contains TEXT</translation>
    </message>
    <message>
        <source>START DEST</source>
        <translation>START DEST</translation>
    </message>
    <message>
        <source>transfer search (sets both stop boxes, then presses the button)</source>
        <translation>transfer search (sets both stop boxes, then presses the button)</translation>
    </message>
    <message>
        <source>the completion list of the start box after its text becomes TEXT</source>
        <translation>the completion list of the start box after its text becomes TEXT</translation>
    </message>
    <message>
        <source>the stop list</source>
        <translation>the stop list</translation>
    </message>
    <message>
        <source>BOX TEXT</source>
        <translation>BOX TEXT</translation>
    </message>
    <message>
        <source>the user types TEXT into BOX (start, stop, station or line); the box&apos;s
change handler runs and its list is printed</source>
        <translation>the user types TEXT into BOX (start, stop, station or line); the box&apos;s
change handler runs and its list is printed</translation>
    </message>
    <message>
        <source>the user picks TEXT from BOX&apos;s list: the text is set, nothing runs</source>
        <translation>the user picks TEXT from BOX&apos;s list: the text is set, nothing runs</translation>
    </message>
    <message>
        <source>BUTTON</source>
        <translation>BUTTON</translation>
    </message>
    <message>
        <source>presses line, station or pass (the transfer search) with the texts
the boxes hold</source>
        <translation>presses line, station or pass (the transfer search) with the texts
the boxes hold</translation>
    </message>
    <message>
        <source>ROW</source>
        <translation>ROW</translation>
    </message>
    <message>
        <source>selects row ROW of the result list (counted from 1; 0 for none) and
clicks it; prints the list&apos;s tooltip</source>
        <translation>selects row ROW of the result list (counted from 1; 0 for none) and
clicks it; prints the list&apos;s tooltip</translation>
    </message>
    <message>
        <source>the result list as it stands</source>
        <translation>the result list as it stands</translation>
    </message>
    <message>
        <source>BOX</source>
        <translation>BOX</translation>
    </message>
    <message>
        <source>BOX&apos;s list as it stands</source>
        <translation>BOX&apos;s list as it stands</translation>
    </message>
</context>
<context>
    <name>frmabout</name>
    <message>
        <source>关于Travento</source>
        <translation>About Travento</translation>
    </message>
    <message>
        <source>版本：Travento1.0</source>
        <translation>Version: Travento 1.0</translation>
    </message>
    <message>
        <source>   更新：2004/3/18  </source>
        <translation>Updated: 2004/3/18</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>城市公交查询：快速定位班线、站点速查、智能换乘，以及可拖动的城市地图。</source>
        <translation>City buses at hand: look up a line or a stop, find a journey with one change, and drag the city map around.</translation>
    </message>
</context>
</TS>
