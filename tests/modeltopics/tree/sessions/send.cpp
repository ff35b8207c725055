// a topic file
