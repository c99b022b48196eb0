// The bitmaps of this library are compiled in as Qt resources; nothing else lives here.
