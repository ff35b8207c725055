// a file left at the top
