-- Пример базы данных электронного учебника «Основы программирования на C++»
-- Типы материалов: 1 - лекции, 2 - лабораторные работы, 3 - разное,
-- 0 и 4 - скрытые материалы (видны только администратору)
CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, filename TEXT, type INTEGER);
CREATE TABLE setup (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, value TEXT);
-- Лекции
INSERT INTO files (title, filename, type) VALUES ('Лекция 1. Введение в C++', 'lectures/lecture1.html', 1);
INSERT INTO files (title, filename, type) VALUES ('Лекция 2. Переменные и типы данных', 'lectures/lecture2.html', 1);
INSERT INTO files (title, filename, type) VALUES ('Лекция 3. Управляющие конструкции', 'lectures/lecture3.html', 1);
INSERT INTO files (title, filename, type) VALUES ('Лекция 4. Функции', 'lectures/lecture4.html', 1);
INSERT INTO files (title, filename, type) VALUES ('Лекция 5. Массивы и указатели', 'lectures/lecture5.html', 1);
-- Лабораторные работы
INSERT INTO files (title, filename, type) VALUES ('Лабораторная работа 1. Линейные и разветвляющиеся программы', 'labs/lab1.html', 2);
INSERT INTO files (title, filename, type) VALUES ('Лабораторная работа 2. Циклические алгоритмы', 'labs/lab2.html', 2);
INSERT INTO files (title, filename, type) VALUES ('Лабораторная работа 3. Функции и одномерные массивы', 'labs/lab3.html', 2);
-- Разное
INSERT INTO files (title, filename, type) VALUES ('Вопросы к экзамену', 'misc/exam.html', 3);
INSERT INTO files (title, filename, type) VALUES ('Список литературы', 'misc/literature.html', 3);
-- Скрытые материалы
INSERT INTO files (title, filename, type) VALUES ('Черновик лекции 6. Строки (скрыт)', 'drafts/draft_lecture.html', 0);
INSERT INTO files (title, filename, type) VALUES ('Лабораторная работа 4. Двумерные массивы (скрыта)', 'drafts/old_lab.html', 4);
-- Тесты для самопроверки (файлы GIFT)
INSERT INTO files (title, filename, type) VALUES ('Тест к лекции 2. Переменные и типы данных', 'tests/lecture2.gift', 3);
INSERT INTO files (title, filename, type) VALUES ('Тест к лекции 3. Управляющие конструкции', 'tests/lecture3.gift', 3);
-- Настройки учебника
INSERT INTO setup (title, value) VALUES ('FM_TITLE', 'Электронный учебник: Основы программирования на C++');
INSERT INTO setup (title, value) VALUES ('FM_LOGIN', 'admin');
INSERT INTO setup (title, value) VALUES ('FM_PASS', '$argon2id$v=19$m=65536,t=2,p=1$9GmnmWNbLXZVTGWoCA1EVw$R75M+iPYvIb16BA5CrDlYQv8WQh0EuqDkTGm2Hqr9LY');
INSERT INTO setup (title, value) VALUES ('FM_STYLE', 'Aqua Light Slate');
INSERT INTO setup (title, value) VALUES ('FM_NAME_PROG', 'Электронное учебное пособие');
INSERT INTO setup (title, value) VALUES ('FM_NAME_PR', 'Основы программирования на C++');
INSERT INTO setup (title, value) VALUES ('FM_AUHOR', 'Иванова Мария Петровна');
INSERT INTO setup (title, value) VALUES ('FM_YEAR', '2026');
INSERT INTO setup (title, value) VALUES ('FM_TEST_SHUFFLE', '0');
