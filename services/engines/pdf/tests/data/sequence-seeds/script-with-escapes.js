var s = "a\\b(c)\r\n"; try { this.nothing(); } catch (e) { for (var i in e) console.println(i + ": " + e[i]); }
